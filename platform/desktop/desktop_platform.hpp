// The desktop platform: an SDL2 window holding an OpenGL ES 3.0 context, the GL renderer, our
// mixer on an SDL sound device, mouse, touch, keyboard and game-controller input, and the
// file-based progress store and house ads. The design screen keeps its shape in any window size
// (black bars). Controllers come and go while the game runs: SDL's game controllers by their
// button names, any other joystick (a guitar controller) by its button numbers.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/platform_base.hpp"
#include "platform/common/pointer_slots.hpp"
#include "platform/desktop/frame_pacer.hpp"
#include "platform/desktop/sdl_audio.hpp"
#include "platform/gl/gl_renderer.hpp"

namespace tf {

struct DesktopOptions {
  std::filesystem::path assets_dir;
  std::filesystem::path save_dir;
  bool fullscreen = false;
  std::string title = "trifret";
  // When set, written when the platform closes: each frame's start and the moment its picture was
  // handed over, and the sound device's timing (see tools/audio/latency_check.cpp); and every
  // picture shown, with the moment it shows and when it was handed over.
  std::filesystem::path timing_log;
  // Each frame spins this long after it begins until one has started a sound: the frame that
  // starts a song then applies it late, as a loaded machine would.
  int64_t busy_until_start_us = 0;
  // Pictures a second: between frames the last frame is shown again, moved on, at this rate
  // (0: one picture a frame). Unset: the display's refresh rate (60 when it does not say).
  std::optional<double> display_hz;
};

class DesktopPlatform final : public PlatformBase {
 public:
  // Opens the window and the sound device; throws std::runtime_error when no window or GL ES 3.0
  // context can be had.
  explicit DesktopPlatform(DesktopOptions options);
  ~DesktopPlatform() override;
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;

  Renderer& renderer() override { return *renderer_; }
  Audio& audio() override { return sound_->mixer(); }
  int64_t next_frame(double fps) override;
  InputFrame poll_input() override;
  std::string system_language() const override;

  GlRenderer& gl_renderer() { return *renderer_; }
  Mixer& mixer() { return sound_->mixer(); }
  SDL_Window* window() const { return window_; }
  bool sound_is_silent() const { return sound_->silent(); }

 private:
  void update_display_size();
  // Window coordinates (or a finger's 0..1 fractions of the window) to screen units.
  void to_screen(double wx, double wy, double& x, double& y) const;
  void pointer_event(InputFrame& in, PointerEvent::Kind kind, int pointer, double wx, double wy,
                     double age_us);
  void handle(const SDL_Event& e, double age_us, InputFrame& in);
  // Sleeps for us microseconds, taking the events that come meanwhile, so that SDL stamps each
  // as it comes rather than when the next frame begins.
  void wait_taking_events(uint64_t us);
  void pad_added(int device_index, bool as_controller);
  void pad_removed(SDL_JoystickID id);

  DesktopOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<SdlAudioOutput> sound_;
  PointerSlots slots_;
  bool pads_ = false;  // the game-controller subsystem is up
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  std::map<SDL_JoystickID, SDL_Joystick*> joysticks_;  // those that are no game controller
  int window_w_ = 0, window_h_ = 0;
  bool quit_ = false;

  struct SdlClock final : PacerClock {
    explicit SdlClock(DesktopPlatform& p) : platform(p) {}
    uint64_t now() override { return SDL_GetPerformanceCounter(); }
    uint64_t frequency() override { return SDL_GetPerformanceFrequency(); }
    void sleep_us(uint64_t us) override { platform.wait_taking_events(us); }
    DesktopPlatform& platform;
  } clock_{*this};
  std::vector<SDL_Event> taken_;  // while waiting, for the next poll
  FramePacer pacer_{clock_};

  // The display's pictures until the next frame at fps is due.
  void show_refreshes(double fps);
  double display_hz_ = 0;
  double frame_start_us_ = 0;
  bool refreshing_ = false;

  void write_timing_log() const;
  std::vector<double> frame_starts_us_, presents_us_;
  struct Shown {
    double at_us, present_us;  // what moment it shows; when it was handed over
  };
  std::vector<Shown> shown_;
  double showing_us_ = 0;
};

}  // namespace tf
