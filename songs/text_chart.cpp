// notes.chart: the text chart that community chart editors write. Sections "[Name]" hold
// "key = value" lines between braces: [Song] gives Resolution (ticks per beat) and Offset
// (seconds), [SyncTrack] "tick = B bpm*1000" tempo changes (time signatures and anchors change
// no time), and [EasySingle] .. [ExpertSingle] "tick = N fret length" notes: frets 0-4, 7 an open
// strum; 5 and 6 are flags on other notes; the length, in ticks, is how long the note is held.
// Other sections and event types are skipped.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "songs/imported_chart.hpp"

namespace tf {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The next blank-separated word of s.
std::string_view word(std::string_view& s) {
  s = trim(s);
  size_t n = 0;
  while (n < s.size() && s[n] != ' ' && s[n] != '\t') ++n;
  const std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

template <typename T>
bool number(std::string_view s, T& out) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}
// Not every standard library of ours parses reals with from_chars.
bool number(std::string_view s, double& out) {
  const std::string text(trim(s));
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out);
}

// Offset and Resolution may be quoted by some editors.
std::string_view unquote(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

constexpr uint64_t kMaxTick = uint64_t{1} << 40;

std::optional<SongChart> refuse(std::string* why, size_t line, std::string reason) {
  if (why) *why = (line ? "line " + std::to_string(line) + ": " : std::string()) + reason;
  return std::nullopt;
}

struct Note {
  uint64_t tick;
  int fret;
  uint64_t length;
};

}  // namespace

std::optional<SongChart> read_text_chart(std::string_view text, std::string* why) {
  if (text.size() > kMaxChartBytes) return refuse(why, 0, "larger than 8 MiB");
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  double resolution = 192;
  double offset = 0;
  bool seen_song = false;
  std::vector<std::pair<uint64_t, double>> tempos;  // tick, us per beat
  std::array<std::vector<Note>, kDifficulties> notes;
  size_t note_count = 0;

  enum class In { kNothing, kSong, kSync, kPart, kOther } in = In::kNothing;
  int part = 0;
  bool open = false;  // inside the braces of the current section
  size_t line_no = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++line_no;
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view name = line.substr(1, line.size() - 2);
      open = false;
      in = In::kOther;
      if (name == "Song") {
        in = In::kSong;
        seen_song = true;
      } else if (name == "SyncTrack") {
        in = In::kSync;
      } else {
        for (int d = 0; d < kDifficulties; ++d) {
          std::string section(kDifficultyNames[static_cast<size_t>(d)]);
          section[0] = static_cast<char>(section[0] - 'a' + 'A');
          if (name == section + "Single") {
            in = In::kPart;
            part = d;
          }
        }
      }
      continue;
    }
    if (line == "{") {
      open = true;
      continue;
    }
    if (line == "}") {
      open = false;
      in = In::kNothing;
      continue;
    }
    if (!open || in == In::kOther || in == In::kNothing) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;  // not a line of this format: skipped
    const std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));

    if (in == In::kSong) {
      if (key == "Resolution") {
        if (!number(unquote(value), resolution) || !(resolution > 0) || resolution > 1e6)
          return refuse(why, line_no, "Resolution must be a positive number up to 1000000");
      } else if (key == "Offset") {
        if (!number(unquote(value), offset) || !std::isfinite(offset) ||
            std::fabs(offset) > kMaxChartSeconds)
          return refuse(why, line_no, "Offset must be a number of seconds");
      }
      continue;
    }
    uint64_t tick = 0;
    if (!number(key, tick) || tick > kMaxTick)
      return refuse(why, line_no, "a position that is not a whole number of ticks");
    const std::string_view type = word(value);
    if (in == In::kSync) {
      if (type != "B") continue;  // TS and A change no time
      uint64_t milli_bpm = 0;
      if (!number(value, milli_bpm)) return refuse(why, line_no, "a tempo that is not a number");
      if (milli_bpm == 0) return refuse(why, line_no, "tempo 0");
      if (tempos.size() >= kMaxTempoChanges)
        return refuse(why, line_no, "more than 100000 tempo changes");
      tempos.emplace_back(tick, 60e9 / static_cast<double>(milli_bpm));
      continue;
    }
    if (type != "N") continue;  // star power, events and the like
    const std::string_view fret_text = word(value);
    int fret = 0;
    if (!number(fret_text, fret)) return refuse(why, line_no, "a note whose fret is not a number");
    if (fret == 7) {
      fret = kOpenNote;
    } else if (fret < 0 || fret > 4) {
      continue;  // flags (5 forced, 6 tap) and types beyond the five frets
    }
    // The length in ticks; an editor may leave it out for a note with none.
    uint64_t length = 0;
    if (const std::string_view length_text = word(value);
        !length_text.empty() && (!number(length_text, length) || length > kMaxTick))
      return refuse(why, line_no, "a note whose length is not a whole number of ticks");
    if (notes[static_cast<size_t>(part)].size() >= kMaxNotesPerPart)
      return refuse(why, line_no,
                    "more than " + std::to_string(kMaxNotesPerPart) + " notes in one difficulty");
    if (++note_count > kMaxNotesPerPart * kDifficulties)
      return refuse(why, line_no, "too many notes");
    notes[static_cast<size_t>(part)].push_back({tick, fret, length});
  }
  if (!seen_song) return refuse(why, 0, "no [Song] section");

  TempoMap map(resolution);
  for (const auto& [tick, us] : tempos) map.add(tick, us);
  SongChart chart;
  chart.offset_seconds = offset;
  bool any = false;
  for (int d = 0; d < kDifficulties; ++d) {
    auto& out = chart.parts[static_cast<size_t>(d)];
    for (const Note& n : notes[static_cast<size_t>(d)]) {
      const FretNote note = map.note(n.tick, n.fret, n.length);
      if (note.seconds > kMaxChartSeconds)
        return refuse(why, 0, "a note later than one hour into the song");
      out.push_back(note);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const FretNote& a, const FretNote& b) { return a.seconds < b.seconds; });
    any = any || !out.empty();
  }
  if (!any) return refuse(why, 0, "no guitar notes");
  return chart;
}

}  // namespace tf
