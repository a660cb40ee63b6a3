// Style files: one per song, plain text, one setting a line. A '#' at the start of a word
// begins a comment (inside a word it is a sharp: F#m).
//
// Song-wide settings (before the first section; inside a section kick, snare, bass and guitar
// name that instrument's pattern instead):
//   key E minor          tonic and mode: major, minor, dorian, mixolydian, phrygian, lydian,
//                        harmonic (harmonic minor)
//   meter 4              beats per bar
//   swing 0.3            delays the off-beat eighths: 0 straight, 1 full triplet shuffle
//   seed 7               varies every noise burst and pluck of the song
//   kick 52 0.45         kick drum: pitch in Hz it falls to, decay in seconds (decays are the
//                        time a hit takes to fall 40 dB)
//   snare 185 0.3 0.6    snare: shell pitch, decay, share of wire noise (0..1)
//   hats 8500 0.12       hi-hat: centre of its metallic band in Hz, closed decay
//   cymbals 3.0          crash and ride decay
//   room 0.15            how much of the drums and rhythm guitar goes to the room (0..1)
//   bass E1 0.5 0.3      bass: lowest root it plays, tone (0 dark .. 1 bright), drive (0..1)
//   guitar E2 0.7 0.7 power 12
//                        rhythm guitar: lowest chord root, drive, brightness, voicing
//                        (power, triad, octave), strum spread in milliseconds
//   lead E4 0.8 0.6      lead guitar: bottom of its pitch ladder, drive, tone
//   lead_level 2         lead loudness over the backing while notes sound, dB
//   lead_sustain 2       longest lead note in beats
//   contour 0 1 2 1      the lead's melodic shape: which tone of a lane's range each
//                        successive note of a phrase takes
//   mix 0 -2 -1          drums, bass, rhythm guitar levels in dB
//
// Sections: `section NAME` starts one; the lines after it, until the next `section` or `form`,
// belong to it:
//   chords Em C G D+Em   one token a bar; "A+B" splits a bar between chords, "Em*2" holds a
//                        chord for two bars. Chords: root, then "", m, 5, 7, m7, maj7, sus2,
//                        sus4, dim, add9, madd9
//   kick   x.....x.x.......   patterns on the sixteenth-note grid, looping from the section's
//   snare  ....x.......x...   start; spaces and '|' are ignored. '.' is a rest everywhere.
//   hat    x.x.x.x.x.x.x.o.   kick x X(accent); snare x X g(ghost); hat x X o(open) O;
//   ride   x.x.x.x.b.x.x.x.   ride x X b(bell); crash x X; toms 1 2 3 (high..low);
//   bass   R.R.5.R.8.R.5.7.   bass R 3 5 7 8 (chord tones, 8 = octave);
//   guitar X-----x.m.m.m.u.   guitar X x (down strums) u (up) m M (palm-muted chugs, short by
//                             nature); in bass and guitar a note rings through '.' and '-'
//                             until the next note, '_' stops it;
//   fill   ........s.s.1233   fill, played over the last bar of the section: s S snare,
//                             1 2 3 toms, k kick; hats and the snare pattern rest from its
//                             first hit on
// A section named `intro` is not part of the form: it plays, looped, over the whole bars
// before the grid's first beat.
//   form verse verse chorus verse chorus chorus      played in a loop from the first beat
// Without a form the sections (less the intro) play in file order.
//
// Besides the patterns: a crash marks the first downbeat of every section run; a bar cut off
// by the start of the recording is counted in with sticks; after the chart's last note the
// band hits the key's tonic chord with crashes on the next beat and lets it ring out.
#include "tools/music/style.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/text_lines.hpp"
#include "songs/text_file.hpp"

namespace tf::music {

bool Chord::has(int interval) const {
  return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
}

int Chord::third() const {
  for (int i : {4, 3, 2, 5}) {
    if (has(i)) return i;
  }
  return 0;
}

char Pattern::at(long step) const {
  if (steps.empty()) return '.';
  const long n = static_cast<long>(steps.size());
  return steps[static_cast<std::size_t>(((step % n) + n) % n)];
}

std::optional<int> parse_pitch_class(std::string_view text) {
  if (text.empty()) return std::nullopt;
  static constexpr int kNatural[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int pc = kNatural[letter - 'A'];
  for (char c : text.substr(1)) {
    if (c == '#') {
      ++pc;
    } else if (c == 'b') {
      --pc;
    } else {
      return std::nullopt;
    }
  }
  return ((pc % 12) + 12) % 12;
}

std::optional<int> parse_midi_note(std::string_view text) {
  std::size_t digits = text.find_first_of("-0123456789");
  if (digits == std::string_view::npos || digits == 0) return std::nullopt;
  auto pc = parse_pitch_class(text.substr(0, digits));
  if (!pc) return std::nullopt;
  // The accidental decides the pitch class but not the octave: Cb4 is the B just below C4.
  const int natural = *parse_pitch_class(text.substr(0, 1));
  const int shift = static_cast<int>(std::count(text.begin(), text.begin() + digits, '#')) -
                    static_cast<int>(std::count(text.begin(), text.begin() + digits, 'b'));
  int octave = 0;
  std::istringstream in{std::string(text.substr(digits))};
  if (!(in >> octave) || !in.eof() || octave < -1 || octave > 8) return std::nullopt;
  const int midi = 12 * (octave + 1) + natural + shift;
  if (midi < 0 || midi > 127) return std::nullopt;
  return midi;
}

std::optional<Chord> parse_chord(std::string_view text) {
  std::size_t n = 1;
  while (n < text.size() && (text[n] == '#' || text[n] == 'b')) ++n;
  auto root = parse_pitch_class(text.substr(0, n));
  if (!root) return std::nullopt;
  const std::string_view q = text.substr(n);
  struct Quality {
    std::string_view name;
    std::vector<int> intervals;
  };
  static const Quality kQualities[] = {
      {"", {0, 4, 7}},         {"m", {0, 3, 7}},         {"5", {0, 7}},
      {"7", {0, 4, 7, 10}},    {"m7", {0, 3, 7, 10}},    {"maj7", {0, 4, 7, 11}},
      {"sus2", {0, 2, 7}},     {"sus4", {0, 5, 7}},      {"dim", {0, 3, 6}},
      {"add9", {0, 4, 7, 14}}, {"madd9", {0, 3, 7, 14}},
  };
  for (const Quality& k : kQualities) {
    if (k.name == q) return Chord{*root, k.intervals, std::string(text)};
  }
  return std::nullopt;
}

namespace {

struct Parser {
  Style style;
  std::string* error;
  int line_no = 0;
  Section* current = nullptr;
  std::vector<std::string> form_names;

  bool fail(const std::string& what) {
    if (error) *error = "line " + std::to_string(line_no) + ": " + what;
    return false;
  }

  static bool number(const std::string& word, double* out) {
    std::istringstream in(word);
    return static_cast<bool>(in >> *out) && in.eof();
  }

  // Reads exactly `count` numbers within [lo, hi] from the remaining words.
  bool numbers(const std::vector<std::string>& w, std::size_t from, std::vector<double*> out,
               double lo, double hi) {
    if (w.size() != from + out.size()) {
      return fail("'" + w[0] + "' takes " + std::to_string(out.size()) + " value(s)");
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (!number(w[from + i], out[i]) || *out[i] < lo || *out[i] > hi) {
        return fail("'" + w[0] + "': bad value '" + w[from + i] + "'");
      }
    }
    return true;
  }

  bool note(const std::string& key, const std::string& word, int* out) {
    auto m = parse_midi_note(word);
    if (!m) return fail("'" + key + "': expected a note such as E2, got '" + word + "'");
    *out = *m;
    return true;
  }

  bool pattern(const std::vector<std::string>& w, Pattern* out, std::string_view allowed) {
    if (!current) return fail("'" + w[0] + "' belongs inside a section");
    std::string steps;
    for (std::size_t i = 1; i < w.size(); ++i) {
      for (char c : w[i]) {
        if (c == '|') continue;
        if (c != '.' && allowed.find(c) == std::string_view::npos) {
          return fail("'" + w[0] + "': step '" + std::string(1, c) + "' is not one of ." +
                      std::string(allowed));
        }
        steps += c;
      }
    }
    if (steps.empty()) return fail("'" + w[0] + "' needs steps");
    out->steps = steps;
    return true;
  }

  bool chords(const std::vector<std::string>& w) {
    if (!current) return fail("'chords' belongs inside a section");
    if (w.size() < 2) return fail("'chords' needs at least one chord");
    current->bars.clear();
    for (std::size_t i = 1; i < w.size(); ++i) {
      std::string token = w[i];
      int repeat = 1;
      if (auto star = token.find('*'); star != std::string::npos) {
        double r = 0;
        if (!number(token.substr(star + 1), &r) || r < 1 || r > 64 || r != static_cast<int>(r)) {
          return fail("bad bar count in '" + token + "'");
        }
        repeat = static_cast<int>(r);
        token.erase(star);
      }
      std::vector<Chord> bar;
      std::istringstream parts(token);
      std::string part;
      while (std::getline(parts, part, '+')) {
        auto c = parse_chord(part);
        if (!c) return fail("unknown chord '" + part + "'");
        bar.push_back(*c);
      }
      if (bar.empty()) return fail("empty chord token");
      for (int r = 0; r < repeat; ++r) current->bars.push_back(bar);
    }
    return true;
  }

  bool key(const std::vector<std::string>& w) {
    if (w.size() != 3) return fail("'key' takes a tonic and a mode");
    auto pc = parse_pitch_class(w[1]);
    if (!pc) return fail("bad tonic '" + w[1] + "'");
    struct Mode {
      std::string_view name;
      std::vector<int> scale;
      bool minor;
    };
    static const Mode kModes[] = {
        {"major", {0, 2, 4, 5, 7, 9, 11}, false},   {"minor", {0, 2, 3, 5, 7, 8, 10}, true},
        {"dorian", {0, 2, 3, 5, 7, 9, 10}, true},   {"mixolydian", {0, 2, 4, 5, 7, 9, 10}, false},
        {"phrygian", {0, 1, 3, 5, 7, 8, 10}, true}, {"lydian", {0, 2, 4, 6, 7, 9, 11}, false},
        {"harmonic", {0, 2, 3, 5, 7, 8, 11}, true},
    };
    for (const Mode& m : kModes) {
      if (m.name == w[2]) {
        style.tonic = *pc;
        style.scale = m.scale;
        style.minor = m.minor;
        return true;
      }
    }
    return fail("unknown mode '" + w[2] + "'");
  }

  bool line(const std::vector<std::string>& w) {
    const std::string& k = w[0];
    Style& s = style;
    if (k == "key") return key(w);
    if (k == "meter") {
      double m = 0;
      if (!numbers(w, 1, {&m}, 2, 7)) return false;
      s.meter = static_cast<int>(m);
      return m == s.meter || fail("'meter' needs a whole number");
    }
    if (k == "swing") return numbers(w, 1, {&s.swing}, 0, 1);
    if (k == "seed") {
      double v = 0;
      if (!numbers(w, 1, {&v}, 0, 1e9)) return false;
      s.seed = static_cast<std::uint64_t>(v);
      return true;
    }
    if (k == "kick") {
      if (current) return pattern(w, &current->kick, "xX");
      return numbers(w, 1, {&s.kick_tune, &s.kick_decay}, 0.01, 400);
    }
    if (k == "snare") {
      if (current) return pattern(w, &current->snare, "xXg");
      return numbers(w, 1, {&s.snare_tune, &s.snare_decay, &s.snare_snap}, 0, 1000);
    }
    if (k == "hats") return numbers(w, 1, {&s.hat_tone, &s.hat_decay}, 0.001, 16000);
    if (k == "cymbals") return numbers(w, 1, {&s.cymbal_decay}, 0.2, 6);
    if (k == "room") return numbers(w, 1, {&s.room}, 0, 1);
    if (k == "bass") {
      if (current) return pattern(w, &current->bass, "R3578-_");
      if (w.size() != 4) return fail("'bass' takes a note, tone and drive");
      return note(k, w[1], &s.bass_low) &&
             numbers({k, w[2], w[3]}, 1, {&s.bass_tone, &s.bass_drive}, 0, 1);
    }
    if (k == "guitar") {
      if (current) return pattern(w, &current->guitar, "XxumM-_");
      if (w.size() != 6) return fail("'guitar' takes a note, drive, brightness, voicing, strum");
      if (!note(k, w[1], &s.guitar_low)) return false;
      if (w[4] == "power") {
        s.voicing = Voicing::power;
      } else if (w[4] == "triad") {
        s.voicing = Voicing::triad;
      } else if (w[4] == "octave") {
        s.voicing = Voicing::octave;
      } else {
        return fail("unknown voicing '" + w[4] + "'");
      }
      return numbers({k, w[2], w[3]}, 1, {&s.drive, &s.bright}, 0, 1) &&
             numbers({k, w[5]}, 1, {&s.strum_ms}, 0, 40);
    }
    if (k == "lead") {
      if (w.size() != 4) return fail("'lead' takes a note, drive and tone");
      return note(k, w[1], &s.lead_base) &&
             numbers({k, w[2], w[3]}, 1, {&s.lead_drive, &s.lead_tone}, 0, 1);
    }
    if (k == "lead_level") return numbers(w, 1, {&s.lead_level}, -12, 12);
    if (k == "lead_sustain") return numbers(w, 1, {&s.lead_sustain}, 0.25, 8);
    if (k == "contour") {
      if (w.size() < 2) return fail("'contour' needs at least one step");
      s.contour.clear();
      for (std::size_t i = 1; i < w.size(); ++i) {
        double v = 0;
        if (!number(w[i], &v) || v < 0 || v > 3 || v != static_cast<int>(v)) {
          return fail("'contour' steps are 0..3");
        }
        s.contour.push_back(static_cast<int>(v));
      }
      return true;
    }
    if (k == "mix") return numbers(w, 1, {&s.drums_level, &s.bass_level, &s.guitar_level}, -30, 12);
    if (k == "section") {
      if (w.size() != 2) return fail("'section' takes a name");
      for (const Section& sec : s.sections) {
        if (sec.name == w[1]) return fail("section '" + w[1] + "' given twice");
      }
      s.sections.push_back(Section{});
      current = &s.sections.back();
      current->name = w[1];
      return true;
    }
    if (k == "form") {
      if (w.size() < 2) return fail("'form' needs at least one section");
      form_names.assign(w.begin() + 1, w.end());
      current = nullptr;
      return true;
    }
    if (k == "chords") return chords(w);
    if (k == "hat") return pattern(w, current ? &current->hat : nullptr, "xXoO");
    if (k == "ride") return pattern(w, current ? &current->ride : nullptr, "xXb");
    if (k == "crash") return pattern(w, current ? &current->crash : nullptr, "xX");
    if (k == "toms") return pattern(w, current ? &current->toms : nullptr, "123");
    if (k == "fill") return pattern(w, current ? &current->fill : nullptr, "sS123k");
    return fail("unknown setting '" + k + "'");
  }

  bool finish() {
    if (style.sections.empty()) return fail("a style needs at least one section");
    for (std::size_t i = 0; i < style.sections.size(); ++i) {
      const Section& sec = style.sections[i];
      if (sec.bars.empty()) return fail("section '" + sec.name + "' has no chords");
      if (sec.name == "intro") style.intro = static_cast<int>(i);
    }
    for (const std::string& name : form_names) {
      auto it = std::find_if(style.sections.begin(), style.sections.end(),
                             [&](const Section& sec) { return sec.name == name; });
      if (it == style.sections.end()) return fail("form names unknown section '" + name + "'");
      style.form.push_back(static_cast<int>(it - style.sections.begin()));
    }
    if (style.form.empty()) {
      for (std::size_t i = 0; i < style.sections.size(); ++i) {
        if (static_cast<int>(i) != style.intro) style.form.push_back(static_cast<int>(i));
      }
      if (style.form.empty()) return fail("a style needs a section besides the intro");
    }
    return true;
  }
};

}  // namespace

std::optional<Style> parse_style(std::string_view text, std::string* error) {
  Parser p;
  p.error = error;
  p.style.sections.reserve(64);  // `current` points into it
  bool failed = false;
  // A chord or key name may hold a '#' (F#m): only one that begins a word starts a comment.
  p.line_no =
      for_each_line(text, Comments::kAtWordStart, [&](int line_no, const std::string& line) {
        p.line_no = line_no;
        const std::vector<std::string> w = words_of(line);
        if (w[0] == "section" && p.style.sections.size() >= 64) {
          p.fail("too many sections");
        } else if (p.line(w)) {
          return true;
        }
        failed = true;
        return false;
      });
  if (failed || !p.finish()) return std::nullopt;
  return p.style;
}

std::optional<Style> load_style(const std::filesystem::path& file, std::string* error) {
  return load_text_file(file, error, parse_style);
}

}  // namespace tf::music
