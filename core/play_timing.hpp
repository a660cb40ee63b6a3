// Sound and picture in step, and what a play teaches: the player's two offsets from
// settings.ini, what the play screen made of them, and the figures the results screen shows.
//
//   [timing]
//   audio_offset_ms=0   the music is played this much earlier than the picture (later if
//                       negative), for a device whose sound comes later than it says
//   input_offset_ms=0   a tap counts as made this much earlier, for a screen that reports late
//
// Both default to 0: the notes then reach the hit line exactly when their onsets are heard, by
// what the platform reports of its own latency. A missing or unreadable value takes the default,
// with one line on standard error for a value that is there but is no number; a value beyond
// +-kMaxOffsetMs is held at that bound. They are read when the game is put together; the
// calibration screen stores a new audio offset (and the game uses it from then on).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/score.hpp"
#include "platform/ini_store.hpp"

namespace tf {

inline constexpr const char* kTimingSection = "timing";
inline constexpr const char* kAudioOffsetKey = "audio_offset_ms";
inline constexpr const char* kInputOffsetKey = "input_offset_ms";
inline constexpr double kMaxOffsetMs = 500;

struct TimingSettings {
  double audio_offset_ms = 0;
  double input_offset_ms = 0;
};

// One open-read-close bracket on settings.ini; each problem is one line for warn (the game puts
// it on standard error).
TimingSettings read_timing_settings(IniStore& ini,
                                    const std::function<void(const std::string&)>& warn);
// Stores the audio offset, whole milliseconds, keeping the rest of the file.
void write_audio_offset(IniStore& ini, double ms);

// A play's sustains: what its chart holds, and what the player held of them.
struct SustainTally {
  int count = 0;          // sustains in the chart
  double beats = 0;       // their beats together
  int heads_hit = 0;      // sustains whose head was hit
  int held_to_end = 0;    // of those, held to the end
  double beats_held = 0;  // beats of tail that passed the hit line held
};

// What a lane's judge last decided, for the play screen to show for a moment.
struct LaneFeedback {
  uint64_t frame = 0;  // when; 0 before the first
  bool missed = false;
  Grade grade = Grade::kPerfect;
  double offset_ms = 0;
  bool timed = false;  // false for a miss and for the tutorial's halted note
};

// The offsets as one play applies them, and what it counts for the results screen.
struct PlayRecord {
  // Set when the play screen starts.
  uint64_t start_frame = 0;   // the frame that started the recordings and laid out the chart
  double lead_us = 0;         // the platform: a frame's sound is heard this long after it began
  double shift_units = 0;     // the chart lies this much further up the neck than its times say
  double delay_us = 0;        // the recordings begin this much later than the frame's sound
  double input_units = 0;     // notes are judged as if this much further up the neck
  double units_per_ms = 0;    // the song's speed
  double frame_ms = 0;        // one frame of the play screen
  double half_window_ms = 0;  // half the hit window, the scale of the grades
  double beat_bpm = 0;        // the chart's beat grid, as laid out (0: none known)
  int first_beat = 0;         // chart tick of the grid's first beat
  // Counted during the play.
  int chart_notes = 0;
  int hits = 0;
  ScoreSheet score;
  int timed_hits = 0;       // hits whose timing counts (not the tutorial's halted note)
  double error_sum_ms = 0;  // late positive, early negative
  double error_square_sum_ms = 0;
  SustainTally sustain;
  std::vector<double> offsets_ms;               // each timed hit's, in the order of the hits
  std::array<LaneFeedback, 3> lane_feedback{};  // by lane, 1 to 3
  // Set when the play screen ends.
  bool song_ended = false;  // it ended with its song (not left by the player)
  bool new_best = false;                               // the hit count beat the stored best
  bool new_best_score = false;                         // the score beat the stored best score
  SaveOutcome best_saved = SaveOutcome::kSaved;        // what became of the new best's write
  SaveOutcome best_score_saved = SaveOutcome::kSaved;  // and of the new best score's

  // A hit offset_ms from its note's arrival (negative: early), graded by that; an untimed hit
  // (the tutorial's halted note, which waits for its tap) counts as Perfect. arrival orders the
  // notes for the combo (core/score.hpp).
  Grade hit(bool timed, double offset_ms, double arrival = 0);
  void miss(double arrival = 0) { score.miss(arrival); }
  double share() const;  // hits over the chart's notes: each note is hit once at most
  double mean_error_ms() const;
  double error_spread_ms() const;  // standard deviation
};

}  // namespace tf
