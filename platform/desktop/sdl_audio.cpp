#include "platform/desktop/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tf {

namespace {
constexpr int kRate = 44100;
constexpr int kBufferFrames = 512;
}  // namespace

SdlAudioOutput::SdlAudioOutput() {
  if (!open(nullptr)) {
    std::fprintf(stderr, "trifret: no sound device (%s); playing silently\n", SDL_GetError());
    if (!open("dummy"))
      std::fprintf(stderr, "trifret: no dummy sound driver either: %s\n", SDL_GetError());
  }
  if (!mixer_) mixer_ = std::make_unique<Mixer>(kRate);
  if (!device_) mixer_->set_driven_by_advance(true);  // not even the dummy: keep time by frames
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

bool SdlAudioOutput::open(const char* driver) {
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = &SdlAudioOutput::callback;
  want.userdata = this;
  // The mixer resamples to whatever rate the device prefers; the buffer stays ours.
  const SDL_AudioDeviceID dev =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (dev == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  mixer_ = std::make_unique<Mixer>(have.freq);
  device_ = dev;
  const char* name = SDL_GetCurrentAudioDriver();
  driver_ = name ? name : "";
  dummy_ = driver_ == "dummy";
  buffer_frames_ = have.samples;
  sink_.resize(Mixer::kChunkFrames * 2);
  started_ = SDL_GetPerformanceCounter();
  return true;
}

SdlAudioOutput::~SdlAudioOutput() {
  if (device_) SDL_CloseAudioDevice(device_);
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::callback(void* userdata, uint8_t* stream, int len) {
  auto* self = static_cast<SdlAudioOutput*>(userdata);
  if (!self->dummy_) {
    self->mixer_->render(reinterpret_cast<float*>(stream),
                         len / static_cast<int>(2 * sizeof(float)));
    return;
  }
  // The dummy driver calls back on a coarse, drifting timer (several percent off); the samples
  // it would have consumed by now are rendered into nothing instead, by the real clock.
  std::memset(stream, 0, static_cast<size_t>(len));
  Mixer& m = *self->mixer_;
  const uint64_t elapsed = SDL_GetPerformanceCounter() - self->started_;
  const auto due = static_cast<int64_t>(static_cast<double>(elapsed) * m.sample_rate() /
                                        static_cast<double>(SDL_GetPerformanceFrequency()));
  int64_t todo = std::min<int64_t>(due - m.frames_rendered(), m.sample_rate());
  while (todo > 0) {
    const int n = static_cast<int>(std::min<int64_t>(todo, Mixer::kChunkFrames));
    m.render(self->sink_.data(), n);
    todo -= n;
  }
}

}  // namespace tf
