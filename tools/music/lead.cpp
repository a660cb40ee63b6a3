#include "tools/music/lead.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "tools/music/instruments.hpp"

namespace tf::music {

namespace {

constexpr int kLaneWidth = 4;  // scale steps of the ladder each lane owns

// Twelve scale steps up from the style's lead base, with the chord's tones replacing the scale
// tones a semitone away (so a borrowed chord's third is sung, not clashed against).
std::vector<int> ladder(const Style& style, const Chord& chord) {
  std::set<int> chord_pcs;
  for (int i : chord.intervals) chord_pcs.insert((chord.root + i) % 12);
  std::set<int> scale_pcs;
  for (int i : style.scale) scale_pcs.insert((style.tonic + i) % 12);
  std::vector<int> out;
  for (int note = style.lead_base; static_cast<int>(out.size()) < 3 * kLaneWidth; ++note) {
    if (scale_pcs.count(note % 12)) out.push_back(note);
  }
  for (int& note : out) {
    if (chord_pcs.count(note % 12)) continue;
    for (int shift : {1, -1}) {
      const int pc = (note + shift + 12) % 12;
      if (chord_pcs.count(pc) && !scale_pcs.count(pc)) {
        note += shift;
        break;
      }
    }
  }
  return out;
}

}  // namespace

std::vector<LeadNote> compose_lead(const Chart& chart, const SongRow& row, const Style& style,
                                   const Arrangement& arr) {
  std::map<int, std::set<int>> at;  // t -> lanes
  for (const ChartEntry& e : chart.entries) at[e.t].insert(e.lane);

  std::vector<LeadNote> notes;
  long phrase = std::numeric_limits<long>::min();
  std::size_t in_phrase = 0;
  for (const auto& [t, lanes] : at) {
    const double seconds = arrival_seconds(row, t);
    const Chord& chord = arr.chord_at(seconds, style);
    const std::vector<int> steps = ladder(style, chord);
    std::set<int> chord_pcs;
    for (int i : chord.intervals) chord_pcs.insert((chord.root + i) % 12);

    // Phrases are two bars long; the contour restarts with each.
    const double beats = (seconds - arr.grid.beat0) / arr.grid.beat;
    const long this_phrase = static_cast<long>(std::floor(beats / (2.0 * arr.grid.meter) + 1e-6));
    if (this_phrase != phrase) {
      phrase = this_phrase;
      in_phrase = 0;
    }
    const double off_beat = std::abs(beats - std::round(beats));
    const bool strong = off_beat < 0.08 || lanes.size() > 1;
    const int shape = style.contour[in_phrase % style.contour.size()];
    ++in_phrase;

    LeadNote note;
    note.start = seconds_to_frames(seconds);
    note.velocity = strong ? 1.0 : 0.85;
    for (int lane : lanes) {
      const auto base = static_cast<std::size_t>((lane - 1) * kLaneWidth);
      std::vector<int> part(steps.begin() + static_cast<long>(base),
                            steps.begin() + static_cast<long>(base + kLaneWidth));
      std::vector<int> tones;
      for (int n : part) {
        if (chord_pcs.count(n % 12)) tones.push_back(n);
      }
      // Strong notes and chords sit on chord tones; passing notes may take any scale step.
      const std::vector<int>& pick = (strong && !tones.empty()) ? tones : part;
      note.pitches.push_back(pick[static_cast<std::size_t>(shape) % pick.size()]);
    }
    notes.push_back(note);
  }
  return notes;
}

Stereo render_lead(std::vector<LeadNote> notes, const Style& style, double beat_seconds,
                   std::int64_t frames) {
  DenormalGuard guard;
  Stereo out(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)));
  std::stable_sort(notes.begin(), notes.end(),
                   [](const LeadNote& a, const LeadNote& b) { return a.start < b.start; });
  const std::int64_t longest = seconds_to_frames(style.lead_sustain * beat_seconds);
  const std::int64_t tail_room = seconds_to_frames(0.25);
  std::vector<float> string_buf;
  std::vector<float> note_buf;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const LeadNote& note = notes[i];
    if (note.start >= frames) continue;
    std::int64_t len = 0;
    if (i + 1 < notes.size()) {
      // Silence before the next onset: a quarter of the gap, 4..25 ms.
      const std::int64_t gap = notes[i + 1].start - note.start;
      const std::int64_t rest =
          std::clamp<std::int64_t>(gap / 4, seconds_to_frames(0.004), seconds_to_frames(0.025));
      len = std::min(longest, gap - rest);
      if (len < gap / 2) len = gap / 2;
    } else {
      len = std::min(longest, frames - note.start - tail_room);
    }
    len = std::min(len, frames - note.start);
    if (len <= 0) continue;
    const auto n = static_cast<std::size_t>(len);
    note_buf.assign(n, 0.0f);
    string_buf.resize(n);
    const double share = 1.0 / std::sqrt(static_cast<double>(note.pitches.size()));
    for (std::size_t p = 0; p < note.pitches.size(); ++p) {
      PluckParams params;
      params.hz = midi_to_hz(note.pitches[p]);
      params.t60 = 3.5;
      params.bright = 0.55 + 0.4 * style.lead_tone;
      params.pick = 0.17;
      params.tone = 0.8;
      params.seed = mix_seed(style.seed * 977 + 13, static_cast<std::uint64_t>(note.start) * 8 + p);
      pluck(params, string_buf);
      Overdrive drive(style.lead_drive, style.lead_tone, 180.0);
      for (std::size_t k = 0; k < n; ++k) {
        note_buf[k] += static_cast<float>(share * drive.process(string_buf[k]));
      }
    }
    // Long notes get a player's vibrato once they have settled: a read delay swinging between
    // 0 and 2 * depth frames (about +-15 cents at 5.5 Hz). It is exactly 0 until the swing
    // starts, so the attack stays on its frame.
    if (n > static_cast<std::size_t>(seconds_to_frames(0.4))) {
      const auto settle = static_cast<std::size_t>(seconds_to_frames(0.15));
      const double rise = static_cast<double>(seconds_to_frames(0.25));
      const double depth = 11.0, w = 2.0 * kPi * 5.5 / kSampleRate;
      string_buf.assign(note_buf.begin(), note_buf.end());
      for (std::size_t k = settle; k < n; ++k) {
        const double u = static_cast<double>(k - settle);
        const double d = depth * std::min(1.0, u / rise) * (1.0 - std::cos(w * u));
        const double pos = static_cast<double>(k) - d;
        const auto i0 = static_cast<std::size_t>(pos);
        const double f = pos - static_cast<double>(i0);
        const float next = i0 + 1 < n ? string_buf[i0 + 1] : string_buf[i0];
        note_buf[k] = static_cast<float>((1.0 - f) * string_buf[i0] + f * next);
      }
    }
    // Hard start, raised-cosine fade that is over before the note's slot ends.
    const std::size_t fade =
        std::min<std::size_t>(static_cast<std::size_t>(seconds_to_frames(0.03)), n * 2 / 5);
    for (std::size_t k = 0; k < fade; ++k) {
      const double x = static_cast<double>(k + 1) / static_cast<double>(fade);
      note_buf[n - fade + k] *= static_cast<float>(0.5 + 0.5 * std::cos(kPi * x));
    }
    const auto g = static_cast<float>(note.velocity);
    for (std::size_t k = 0; k < n; ++k) {
      out.l[static_cast<std::size_t>(note.start) + k] += g * note_buf[k];
      out.r[static_cast<std::size_t>(note.start) + k] += g * note_buf[k];
    }
  }
  return out;
}

}  // namespace tf::music
