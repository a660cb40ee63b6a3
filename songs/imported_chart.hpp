// Imported charts: what the MIDI reader (notes.mid) and the text reader (notes.chart) both turn a
// song folder's chart into, and the tempo map that gives every chart tick its time.
//
// Both readers treat their input as hostile: every count and value is bounded, and a file that
// breaks a bound or the format is refused with a one-line reason, never half read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

enum class Difficulty { kEasy, kMedium, kHard, kExpert };
inline constexpr int kDifficulties = 4;
inline constexpr std::array<std::string_view, kDifficulties> kDifficultyNames = {"easy", "medium",
                                                                                 "hard", "expert"};
std::optional<Difficulty> difficulty_from_name(std::string_view name);
constexpr std::string_view difficulty_name(Difficulty d) {
  return kDifficultyNames[static_cast<size_t>(d)];
}

// One gem of a five-fret part: fret 0 (the one nearest the head) to 4, or kOpenNote for a strum
// with no fret held, and how long the chart holds it (a MIDI note's note-off, a .chart note's
// length field). Which lengths make a sustain is the fold's choice (songs/fold.hpp).
inline constexpr int kOpenNote = 5;
struct FretNote {
  double seconds = 0;  // from the start of the chart, before the song's delay
  int fret = 0;
  double length_seconds = 0;  // 0: the chart gives the note no length
  double length_beats = 0;    // the same length in beats of the chart's tempo
  bool operator==(const FretNote&) const = default;
};

struct SongChart {
  std::array<std::vector<FretNote>, kDifficulties> parts;  // by Difficulty, in time order
  double offset_seconds = 0;  // a notes.chart's own Offset: its notes come this much later
};

// Bounds on what a chart may hold.
inline constexpr size_t kMaxChartBytes = 8u << 20;
inline constexpr size_t kMaxNotesPerPart = 50000;
inline constexpr size_t kMaxTempoChanges = 100000;
inline constexpr double kMaxChartSeconds = 3600;  // no note may come later than this

// Tempo changes of a chart, in chart ticks. Ticks before the first change run at 120 beats per
// minute, as both formats say.
class TempoMap {
 public:
  explicit TempoMap(double ticks_per_beat) : ticks_per_beat_(ticks_per_beat) {}
  // A fixed number of ticks per second whatever the tempo (MIDI files with SMPTE timing).
  static TempoMap fixed_rate(double ticks_per_second);

  // Changes may come in any order; the last one given for a tick wins.
  void add(uint64_t tick, double us_per_beat);
  // Seconds at a tick; call after the last add().
  double seconds(uint64_t tick);
  // Beats from one tick to a later one (at a fixed rate, beats of 120 a minute).
  double beats(uint64_t from, uint64_t to) const;
  // The note at a tick, held for length ticks (0: no length); call after the last add().
  FretNote note(uint64_t tick, int fret, uint64_t length);

 private:
  struct Change {
    uint64_t tick;
    double us_per_beat;
    double seconds = 0;  // at the change, filled in once sorted
  };
  void settle();
  double ticks_per_beat_;
  double fixed_ticks_per_second_ = 0;
  std::vector<Change> changes_;
  bool settled_ = false;
};

// The readers. On failure: nullopt and a reason such as "notes.mid: tempo 0 at tick 480".
std::optional<SongChart> read_midi_chart(std::span<const uint8_t> bytes, std::string* why);
std::optional<SongChart> read_text_chart(std::string_view text, std::string* why);

}  // namespace tf
