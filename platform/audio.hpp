// Audio mixer seam: the recordings of the game, started once, never looping.
//
// What every implementation guarantees:
// - Sounds are registered once by id with a file (OGG Vorbis) before they are played.
// - play() starts a new instance from the beginning at the given priority; gain starts at 1.
//   play_from() starts it that far into the recording instead (past its end: not at all).
// - is_playing() is true from play() until the recording has played to its end or stop_all();
//   a paused recording still counts as sounding.
// - set_gain() applies to every instance of the sound from the frame's output sample on; one
//   sounding already glides to it over a few milliseconds (the device mixer: 5 ms, so the step
//   does not click), one started in the same frame begins at it. The headless mixer steps.
// - pause() pauses every instance of the sound; resume_all() resumes every paused one.
// - stop() ends every instance of the sound at once, started or still to start in this frame, as
//   stop_all() ends every instance of all.
// - Recordings started in the same frame start on the same output sample.
// - advance() moves the mixer's notion of time on by the frame's duration. Real-device mixers play
//   in real time and may ignore it; the headless mixer is driven by it alone.
// - end_frame() closes the frame: what it started begins together. A call made in a frame is heard
//   lead_us() after the frame began, the same on every run of the platform (0 with no device).
// - delay_start() moves the beginning of a recording started in this frame that much later; it
//   still counts as sounding meanwhile.
// pause() and stop() cut at once, without a glide.
// It deliberately does not: loop, fade in or out (beyond set_gain()'s glide), pan, or report
// failures (an unplayable file just ends).
#pragma once

#include <cstdint>
#include <string>

namespace tf {

// The sample rates recordings are made at. A file that says it was made at another (its header
// may say 1 Hz, which would play six seconds for 73 hours) is no recording we play.
inline constexpr uint32_t kMinSampleRate = 8000;
inline constexpr uint32_t kMaxSampleRate = 192000;
inline constexpr bool usable_sample_rate(uint32_t hz) {
  return hz >= kMinSampleRate && hz <= kMaxSampleRate;
}

class Audio {
 public:
  virtual ~Audio() = default;
  virtual void register_sound(int id, const std::string& file) = 0;
  virtual void play(int id, int priority) = 0;
  virtual void play_from(int id, int priority, int64_t from_us) = 0;
  virtual bool is_playing(int id) const = 0;
  virtual void set_gain(int id, double gain) = 0;
  virtual void pause(int id) = 0;
  virtual void resume_all() = 0;
  virtual void stop(int id) = 0;
  virtual void stop_all() = 0;
  virtual void advance(int64_t microseconds) = 0;
  virtual void end_frame() {}
  virtual int64_t lead_us() const { return 0; }
  virtual void delay_start(int id, int64_t us) = 0;
};

}  // namespace tf
