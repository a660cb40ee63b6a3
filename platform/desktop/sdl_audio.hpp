// The SDL sound device feeding our mixer. With no usable device it runs on SDL's "dummy" driver:
// silent, but still consuming samples at the real rate, so recordings end at their length.
//
// The mixer is told, for every block, when it will be heard on the performance-counter clock
// that times the frames (see sdl_output_latency_us), so a frame's sound is heard a fixed time
// after the frame began. SDL's "disk" driver (SDL_AUDIODRIVER=disk, which writes what a device
// would play to a file) sleeps whole milliseconds per block and so runs a few percent fast; unless
// SDL_DISKAUDIODELAY says otherwise, we pace it by the real clock, as a sound card would be.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/mixer.hpp"

namespace tf {

// How long after SDL asks for a block its first sample is heard: the block before it, which the
// device still holds (SDL keeps one block queued on ALSA, PulseAudio and PipeWire); nothing for
// the drivers that play nothing or write what they get at once.
double sdl_output_latency_us(const std::string& driver, int block_frames, int rate);

// Microseconds on the performance-counter clock.
double sdl_clock_us();

class SdlAudioOutput {
 public:
  // Initialises SDL's audio subsystem itself; starts playing at once.
  SdlAudioOutput();
  ~SdlAudioOutput();
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  Mixer& mixer() { return *mixer_; }
  bool silent() const { return dummy_; }
  const std::string& driver() const { return driver_; }
  int buffer_frames() const { return buffer_frames_; }
  // For the disk driver paced by the clock: when output sample 0 was due (sample n is written
  // n / rate later), in microseconds of the performance counter; -1 before the first block.
  double paced_origin_us() const {
    return paced_ && mixer_->frames_rendered() > 0 ? origin_us_ : -1;
  }

 private:
  static void callback(void* self, uint8_t* stream, int len);
  bool open(const char* driver);

  std::unique_ptr<Mixer> mixer_;
  uint32_t device_ = 0;
  bool dummy_ = false;
  bool paced_ = false;  // the disk driver, rendered by the real clock
  std::string driver_;
  int buffer_frames_ = 0;
  uint64_t started_ = 0;
  double origin_us_ = 0;
  std::vector<float> sink_;
};

}  // namespace tf
