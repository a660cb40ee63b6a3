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

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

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

// The offsets as one play applies them, and what it counts for the results screen.
struct PlayRecord {
  // Set when the play screen starts.
  uint64_t start_frame = 0;  // the frame that started the recordings and laid out the chart
  double lead_us = 0;        // the platform: a frame's sound is heard this long after it began
  double shift_units = 0;    // the chart lies this much further up the neck than its times say
  double delay_us = 0;       // the recordings begin this much later than the frame's sound
  double input_units = 0;    // notes are judged as if this much further up the neck
  double units_per_ms = 0;   // the song's speed
  double frame_ms = 0;       // one frame of the play screen
  // Counted during the play.
  int chart_notes = 0;
  int hits = 0;
  int streak = 0;
  int longest_streak = 0;
  int timed_hits = 0;       // hits whose timing counts (not the tutorial's halted note)
  double error_sum_ms = 0;  // late positive, early negative
  double error_square_sum_ms = 0;
  // Set when the play screen ends.
  bool song_ended = false;  // it ended with its song (not left by the player)
  bool new_best = false;
  SaveOutcome best_saved = SaveOutcome::kSaved;  // what became of the new best's write

  void hit(bool timed, double error_ms);
  void miss() { streak = 0; }
  double share() const;  // hits over the chart's notes: each note is hit once at most
  double mean_error_ms() const;
  double error_spread_ms() const;  // standard deviation
};

}  // namespace tf
