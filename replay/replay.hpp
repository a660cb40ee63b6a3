// A replay: one play as it ran, enough to run it again exactly (the game is deterministic for a
// given start, input and sequence of frame durations) and the result it had, so that anyone can
// re-run it and see whether the result follows. The file format is ours and documented in
// docs/replay-format.md; a file is untrusted input: decode_replay() checks every bound and says in
// one line what is wrong.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/random.hpp"
#include "core/runtime.hpp"

namespace tf {

inline constexpr int kReplayVersion = 1;
inline constexpr const char* kReplayMagic = "trifret-replay";
inline constexpr const char* kReplayExtension = ".trp";

// Bounds of what a replay may hold (the recorder keeps to them too): a file of a few megabytes at
// most, a play of some nine hours at 30 frames a second, some quarter of a million events (an
// hour's song takes about 30 000), so that reading one never takes more than some 20 MB.
inline constexpr size_t kMaxReplayBytes = 8u << 20;
inline constexpr size_t kMaxReplayTicks = 1u << 20;
inline constexpr size_t kMaxReplayEvents = 1u << 18;
inline constexpr size_t kMaxEventsPerTick = 64;
inline constexpr int64_t kMaxTickUs = 3600LL * 1000000;  // the command line's longest frame
inline constexpr double kMaxReplayAgeUs = 3600.0 * 1e6;
inline constexpr double kMaxReplayPosition = 1e6;  // screen units, either way
// The state of the play is looked at every kCheckEvery frames (and at its end).
inline constexpr size_t kCheckEvery = 30;

// One input event of a frame, as the game took it (the controls have made keys and pad buttons
// into codes by then).
struct ReplayEvent {
  enum class Kind : uint8_t { kDown = 0, kUp = 1, kMove = 2, kKey = 3 };
  uint32_t tick = 0;  // index into Replay::tick_us
  Kind kind = Kind::kDown;
  uint8_t pointer = 0;  // pointer events: 0..3
  double x = 0, y = 0;  // pointer events: screen units
  int32_t code = 0;     // key events
  double age_us = 0;    // how long before its frame began
  bool operator==(const ReplayEvent&) const = default;
};

// What the play looked like at a frame, in three short hashes: the frame clock, the input taken
// so far, and the play's own state (counters, notes, random source).
struct ReplayCheck {
  uint16_t clock = 0, input = 0, play = 0;
  bool operator==(const ReplayCheck&) const = default;
};

struct Replay {
  std::string build;  // the id of the build that recorded it (replay/build_id.hpp)
  // The song: a catalogue row (1..12, 100) or an imported song's id and difficulty.
  int song = 0;
  std::string song_id;     // "song-" and 16 hex digits, for an imported song
  std::string difficulty;  // easy, medium, hard or expert, for an imported song
  std::string title;
  uint64_t chart = 0;  // the chart as the play laid it out (replay/play_probe.hpp)

  // Where the play began: the frame that entered the play screen, its start on the frame clock
  // and the duration it was given, the random source and the pointers then.
  uint64_t start_frame = 1;
  int64_t start_clock_us = 0;
  int64_t start_frame_us = 0;
  Random::State random{};
  std::array<PointerState, kMaxPointers> pointers{};

  // The settings that change a play, as name and value.
  std::vector<std::pair<std::string, double>> settings;

  // Every frame after the play screen's entry: its duration, and the input events it took.
  std::vector<int64_t> tick_us;
  std::vector<ReplayEvent> events;  // in frame order
  // The state at the start of every kCheckEvery-th frame after the first, and at the play's end.
  std::vector<ReplayCheck> checks;
  // The play ended because its song did (the results screen), not by the player leaving it.
  bool song_ended = false;

  // The result, as name and value: hits, the longest streak and what else the play counts.
  std::vector<std::pair<std::string, double>> result;

  std::optional<double> setting(std::string_view name) const;
  std::optional<double> result_value(std::string_view name) const;
  // "6", "tutorial" or "song-0123456789abcdef.expert": the song and difficulty, as file names use.
  std::string song_key() const;
  bool operator==(const Replay&) const = default;
};

// The checks a play of this many frames has.
size_t checks_for(size_t ticks);

std::string encode_replay(const Replay& r);

enum class ReplayFault {
  kNone,
  kForeign,  // not a replay of ours, or a version this build does not read
  kDamaged,  // ours, but cut, altered by accident or out of bounds
};
struct DecodedReplay {
  std::optional<Replay> replay;
  ReplayFault fault = ReplayFault::kNone;
  std::string why;  // one line, safe to print
};
// Never throws; any bytes give a replay or a one-line reason.
DecodedReplay decode_replay(std::string_view bytes);

// The key codes a play takes (the back key and the controls' codes, core/controls.hpp): the only
// ones a replay may hold.
bool is_play_code(int64_t code);

// A real's bits and back (std::bit_cast is not in every standard library the game builds with).
inline uint64_t bits_of(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
inline double real_of(uint64_t b) {
  double v = 0;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// A 64-bit FNV-1a hash.
uint64_t fnv1a(std::string_view bytes, uint64_t h = 0xcbf29ce484222325ULL);

}  // namespace tf
