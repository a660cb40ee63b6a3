// The SDL sound device feeding our mixer. With no usable device it runs on SDL's "dummy" driver:
// silent, but still consuming samples at the real rate, so recordings end at their length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/mixer.hpp"

namespace tf {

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

 private:
  static void callback(void* self, uint8_t* stream, int len);
  bool open(const char* driver);

  std::unique_ptr<Mixer> mixer_;
  uint32_t device_ = 0;
  bool dummy_ = false;
  std::string driver_;
  int buffer_frames_ = 0;
  uint64_t started_ = 0;
  std::vector<float> sink_;
};

}  // namespace tf
