#include "platform/desktop/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tf {

namespace {
constexpr int kRate = 44100;
constexpr int kBufferFrames = 512;

bool is(const char* v, const char* value) {
  return v && SDL_strcasecmp(v, value) == 0;
}
}  // namespace

double sdl_output_latency_us(const std::string& driver, int block_frames, int rate) {
  if (driver == "dummy" || driver == "disk" || rate <= 0) return 0;
  return block_frames * 1e6 / rate;
}

double sdl_clock_us() {
  return static_cast<double>(SDL_GetPerformanceCounter()) * 1e6 /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

SdlAudioOutput::SdlAudioOutput() {
  // The disk driver's own pace is a sleep of whole milliseconds per block; ours is the clock's.
  if (is(SDL_GetHint(SDL_HINT_AUDIODRIVER), "disk") && !SDL_getenv("SDL_DISKAUDIODELAY"))
    SDL_setenv("SDL_DISKAUDIODELAY", "0", 1);
  if (!open(nullptr)) {
    std::fprintf(stderr, "trifret: no sound device (%s); playing silently\n", SDL_GetError());
    if (!open("dummy"))
      std::fprintf(stderr, "trifret: no dummy sound driver either: %s\n", SDL_GetError());
  }
  if (!mixer_) mixer_ = std::make_unique<Mixer>(kRate);
  if (!device_) mixer_->set_driven_by_advance(true);  // not even the dummy: keep time by frames
  if (device_) {
    mixer_->schedule(sdl_output_latency_us(driver_, buffer_frames_, mixer_->sample_rate()),
                     buffer_frames_);
    SDL_PauseAudioDevice(device_, 0);
  }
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
  paced_ = driver_ == "disk" && is(SDL_getenv("SDL_DISKAUDIODELAY"), "0");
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
  Mixer& m = *self->mixer_;
  const int frames = len / static_cast<int>(2 * sizeof(float));
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  // When output sample n is due by the real clock, for the drivers we pace ourselves.
  const auto due_us = [&](int64_t n) {
    return static_cast<double>(self->started_) * 1e6 / freq +
           static_cast<double>(n) * 1e6 / m.sample_rate();
  };
  if (self->paced_) {
    if (m.frames_rendered() == 0) {
      self->started_ = SDL_GetPerformanceCounter();
      self->origin_us_ = due_us(0);
    }
    const double due = due_us(m.frames_rendered());
    const double now = sdl_clock_us();
    if (due - now > 2000) SDL_Delay(static_cast<Uint32>((due - now - 2000) / 1000));
    while (sdl_clock_us() < due) {
    }
    m.render(reinterpret_cast<float*>(stream), frames, due);
    return;
  }
  if (!self->dummy_) {
    const double latency = sdl_output_latency_us(self->driver_, frames, m.sample_rate());
    m.render(reinterpret_cast<float*>(stream), frames, sdl_clock_us() + latency);
    return;
  }
  // The dummy driver calls back on a coarse, drifting timer (several percent off); the samples
  // it would have consumed by now are rendered into nothing instead, by the real clock.
  std::memset(stream, 0, static_cast<size_t>(len));
  const uint64_t elapsed = SDL_GetPerformanceCounter() - self->started_;
  const auto due = static_cast<int64_t>(static_cast<double>(elapsed) * m.sample_rate() / freq);
  int64_t todo = std::min<int64_t>(due - m.frames_rendered(), m.sample_rate());
  while (todo > 0) {
    const int n = static_cast<int>(std::min<int64_t>(todo, Mixer::kChunkFrames));
    m.render(self->sink_.data(), n, due_us(m.frames_rendered()));
    todo -= n;
  }
}

}  // namespace tf
