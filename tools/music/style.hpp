// A song's style: key, harmony, groove and instrument colour, read from a small text file per
// song (assets/music/*.style). The format is described at the top of style.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf::music {

struct Chord {
  int root = 0;                // pitch class 0..11 (C = 0)
  std::vector<int> intervals;  // semitones above the root, root (0) first
  std::string name;
  bool has(int interval) const;
  int third() const;  // 3 or 4, 2/5 for suspended chords, 0 when the chord has none
};

// One instrument's steps on the sixteenth-note grid, looping from the start of its section.
struct Pattern {
  std::string steps;
  bool empty() const { return steps.empty(); }
  char at(long step) const;  // '.' for an empty pattern
};

struct Section {
  std::string name;
  std::vector<std::vector<Chord>> bars;  // each bar: one or more chords sharing it evenly
  Pattern kick, snare, hat, ride, crash, toms, bass, guitar, fill;
};

enum class Voicing { power, triad, octave };

struct Style {
  // Harmony.
  int tonic = 4;  // pitch class of the key
  std::vector<int> scale = {0, 2, 3, 5, 7, 8, 10};
  bool minor = true;  // quality of the final chord
  int meter = 4;      // beats per bar
  double swing = 0;   // 0 straight .. 1 triplet shuffle
  std::uint64_t seed = 1;

  // Drums; decays are the time a hit takes to fall 40 dB.
  double kick_tune = 52, kick_decay = 0.45;
  double snare_tune = 185, snare_decay = 0.3, snare_snap = 0.6;
  double hat_tone = 8500, hat_decay = 0.12;
  double cymbal_decay = 3.0;
  double room = 0.15;

  // Bass.
  int bass_low = 28;  // lowest root the bass plays (MIDI)
  double bass_tone = 0.5, bass_drive = 0.3;

  // Rhythm guitar.
  int guitar_low = 40;  // lowest chord root (MIDI)
  double drive = 0.7, bright = 0.7, strum_ms = 12;
  Voicing voicing = Voicing::power;

  // Lead guitar.
  int lead_base = 64;  // bottom of the lead's pitch ladder (MIDI)
  double lead_drive = 0.8, lead_tone = 0.6;
  double lead_level = 2.0;    // dB of lead over backing while notes sound
  double lead_sustain = 2.0;  // longest lead note, in beats
  std::vector<int> contour = {0, 1, 2, 1};

  // Mix, dB.
  double drums_level = 0, bass_level = 0, guitar_level = 0;

  std::vector<Section> sections;
  std::vector<int> form;  // section indices, played in a loop from bar 0
  int intro = -1;         // section played before bar 0, or -1
};

std::optional<Chord> parse_chord(std::string_view text);
// "E", "F#", "Bb" -> pitch class; with an octave ("E4", "Bb2") -> MIDI note. nullopt if bad.
std::optional<int> parse_pitch_class(std::string_view text);
std::optional<int> parse_midi_note(std::string_view text);

std::optional<Style> parse_style(std::string_view text, std::string* error);
std::optional<Style> load_style(const std::filesystem::path& file, std::string* error);

}  // namespace tf::music
