#include "platform/desktop/desktop_platform.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/common/letterbox.hpp"

namespace tf {

namespace {
constexpr int64_t kMouseKey = -1;  // finger keys are never negative
// Warm-up work goes on while at least this long is left before the next frame: longer than the
// longest piece of it (a picture decoded, the rasteriser's code for one way of drawing).
constexpr double kWarmUpSeconds = 0.012;
// A picture shown between frames is drawn only with at least this long to spare before the next
// frame, so that the frame never waits for it.
constexpr double kFrameMarginUs = 12000;
}  // namespace

// ---- Window and context ----

DesktopPlatform::DesktopPlatform(DesktopOptions options)
    : PlatformBase(options.save_dir), options_(std::move(options)) {
  // One click is one press: no mouse events made up from touches, nor touches from the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // An EGL context, so the GLES library we link against serves it.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("no video: ") + SDL_GetError());

  // Pads are optional: without the subsystem the game plays by keys and touch.
  pads_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  // The design size, shrunk to fit a smaller desktop.
  int w = static_cast<int>(kDesignWidth), h = static_cast<int>(kDesignHeight);
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && usable.h < h) {
    const double k = usable.h / kDesignHeight;
    w = static_cast<int>(kDesignWidth * k);
    h = usable.h;
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             w, h, flags);
  if (!window_) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) {
    const std::string why = SDL_GetError();
    SDL_DestroyWindow(window_);
    throw std::runtime_error("no OpenGL ES 3.0 context: " + why);
  }
  SDL_GL_MakeCurrent(window_, gl_);
  // The frame limiter paces the game; waiting for the display as well would halve odd rates.
  SDL_GL_SetSwapInterval(0);

  renderer_ = std::make_unique<GlRenderer>(GlRendererOptions{options_.assets_dir, {}});
  update_display_size();
  sound_ = std::make_unique<SdlAudioOutput>();
  // The frame loop ends each frame's sound (Audio::end_frame) before the picture is handed over.
  renderer_->on_present = [this] {
    SDL_GL_SwapWindow(window_);
    const double now = sdl_clock_us();
    if (!options_.timing_log.empty()) {
      if (!refreshing_) presents_us_.push_back(now);
      shown_.push_back({showing_us_, now});
    }
  };
  if (options_.display_hz) {
    display_hz_ = *options_.display_hz;
  } else {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    display_hz_ =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : 60;
  }
}

DesktopPlatform::~DesktopPlatform() {
  if (!options_.timing_log.empty()) write_timing_log();
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
  for (auto& [id, j] : joysticks_) SDL_JoystickClose(j);
  if (pads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  sound_.reset();
  renderer_.reset();
  if (gl_) SDL_GL_DeleteContext(gl_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void DesktopPlatform::update_display_size() {
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  SDL_GetWindowSize(window_, &window_w_, &window_h_);
  renderer_->set_display_size(dw, dh);
  ads_.set_display_size(dw, dh);
}

// ---- Frame pacing ----

int64_t DesktopPlatform::next_frame(double fps) {
  show_refreshes(fps);
  // The wait for the frame is the renderer's time to get ready what a later frame would stop for
  // (the first play's pictures and the rasteriser's code for them), never more than it leaves.
  while (pacer_.seconds_to_next(fps) > kWarmUpSeconds && renderer_->warm_up_step()) {
  }
  const int64_t us = pacer_.next_frame(fps);
  // The frame's moment on the clock that the sound device's reports are on: what the frame
  // starts is heard a fixed time after it.
  const double start_us = static_cast<double>(pacer_.frame_start()) * 1e6 /
                          static_cast<double>(SDL_GetPerformanceFrequency());
  sound_->mixer().begin_frame(start_us);
  frame_start_us_ = showing_us_ = start_us;
  if (!options_.timing_log.empty()) frame_starts_us_.push_back(start_us);
  if (options_.busy_until_start_us > 0 && !sound_->mixer().started_any()) {
    while (sdl_clock_us() < start_us + static_cast<double>(options_.busy_until_start_us)) {
    }
  }
  return frame_passed(us);
}

void DesktopPlatform::show_refreshes(double fps) {
  if (display_hz_ <= 0 || frame_start_us_ <= 0) return;
  const double period_us = 1e6 / display_hz_;
  for (;;) {
    const double since = sdl_clock_us() - frame_start_us_;
    const double next =
        next_refresh_us(since, period_us, pacer_.seconds_to_next(fps) * 1e6, kFrameMarginUs);
    if (next < 0) return;
    const double wait_us = next - since;
    if (wait_us > 1000) wait_taking_events(static_cast<uint64_t>(wait_us - 500));
    while (sdl_clock_us() - frame_start_us_ < next) {
    }
    // It shows that instant, as a frame's picture shows its start: drawn straight after it, each
    // is seen at the same display refresh after its instant.
    showing_us_ = frame_start_us_ + next;
    refreshing_ = true;
    const bool shown = renderer_->present_moved(next / 1e6);
    refreshing_ = false;
    if (!shown) return;  // nothing moves: the picture stays right
  }
}

void DesktopPlatform::write_timing_log() const {
  std::FILE* f = std::fopen(options_.timing_log.string().c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "trifret: cannot write the timing log %s\n",
                 options_.timing_log.string().c_str());
    return;
  }
  const Mixer& m = sound_->mixer();
  std::fprintf(f, "# trifret timing log, microseconds of the performance counter\n");
  std::fprintf(f, "driver %s\nrate %d\nblock %d\nlead_us %lld\ndisk_origin_us %.3f\n",
               sound_->driver().c_str(), m.sample_rate(), sound_->buffer_frames(),
               static_cast<long long>(m.lead_us()), sound_->paced_origin_us());
  std::fprintf(f, "output_delay %d\n", m.output_delay_frames());
  std::fprintf(f, "late_calls %lld\nframes_rendered %lld\nnow_us %.3f\n",
               static_cast<long long>(m.late_calls()), static_cast<long long>(m.frames_rendered()),
               sdl_clock_us());
  for (const auto& [id, at] : m.last_starts())
    std::fprintf(f, "start %d %lld\n", id, static_cast<long long>(at));
  // Frame k (from 1) began at its start; its picture, if it drew one, went out at its present.
  for (size_t k = 0; k < frame_starts_us_.size(); ++k) {
    std::fprintf(f, "frame %zu %.3f\n", k + 1, frame_starts_us_[k]);
  }
  for (double p : presents_us_) std::fprintf(f, "present %.3f\n", p);
  // Every picture shown (frames and pictures between them): the moment it shows, its hand-over.
  for (const Shown& s : shown_) std::fprintf(f, "shown %.3f %.3f\n", s.at_us, s.present_us);
  std::fclose(f);
}

// ---- Input ----

void DesktopPlatform::to_screen(double wx, double wy, double& x, double& y) const {
  const DesignPoint p =
      to_design(letterbox(std::max(1, window_w_), std::max(1, window_h_)), wx, wy);
  x = p.x;
  y = p.y;
}

void DesktopPlatform::pointer_event(InputFrame& in, PointerEvent::Kind kind, int pointer, double wx,
                                    double wy, double age_us) {
  if (pointer < 0) return;
  PointerEvent ev;
  ev.kind = kind;
  ev.pointer = pointer;
  ev.age_us = age_us;
  to_screen(wx, wy, ev.x, ev.y);
  in.pointers.push_back(ev);
}

void DesktopPlatform::pad_added(int device_index, bool as_controller) {
  // A game controller is announced as such before its joystick is: it is opened once, by name.
  // (A controller SDL cannot open as one still plays, by its button numbers.)
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (id < 0 || controllers_.count(id) || joysticks_.count(id)) return;
  if (as_controller) {
    if (SDL_GameController* c = SDL_GameControllerOpen(device_index)) controllers_[id] = c;
  } else if (SDL_Joystick* j = SDL_JoystickOpen(device_index)) {
    joysticks_[id] = j;
  }
}

void DesktopPlatform::pad_removed(SDL_JoystickID id) {
  // SDL lets go of the buttons of a pad pulled out before it says it is gone.
  if (auto c = controllers_.find(id); c != controllers_.end()) {
    SDL_GameControllerClose(c->second);
    controllers_.erase(c);
  }
  if (auto j = joysticks_.find(id); j != joysticks_.end()) {
    SDL_JoystickClose(j->second);
    joysticks_.erase(j);
  }
}

std::string DesktopPlatform::system_language() const {
  // The player's first preferred language, as the desktop says it (LANGUAGE, LC_ALL, LANG...).
  std::string code;
  if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
    if (locales[0].language) code = locales[0].language;
    SDL_free(locales);
  }
  return code;
}

void DesktopPlatform::wait_taking_events(uint64_t us) {
  const uint64_t freq = SDL_GetPerformanceFrequency();
  const uint64_t end = SDL_GetPerformanceCounter() + us * freq / 1000000;
  for (uint64_t now; (now = SDL_GetPerformanceCounter()) < end;) {
    const uint64_t left_us = (end - now) * 1000000 / freq;
    if (left_us < 1000) {
      std::this_thread::sleep_for(std::chrono::microseconds(left_us));
      return;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(left_us / 1000)) == 1) taken_.push_back(e);
  }
}

InputFrame DesktopPlatform::poll_input() {
  InputFrame in;
  // SDL stamps each event in milliseconds of its tick count when it takes it from the system;
  // the age is counted from the frame's start on the performance counter.
  const double now_us = sdl_clock_us();
  const Uint32 now_ticks = SDL_GetTicks();
  const double start_us = static_cast<double>(pacer_.frame_start()) * 1e6 /
                          static_cast<double>(SDL_GetPerformanceFrequency());
  const auto age_of = [&](const SDL_Event& e) {
    const double at_us = now_us - 1000.0 * static_cast<Uint32>(now_ticks - e.common.timestamp);
    return std::max(0.0, start_us - at_us);
  };
  for (const SDL_Event& e : taken_) handle(e, age_of(e), in);
  taken_.clear();
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e, age_of(e), in);
  in.quit_requested = quit_;
  return in;
}

void DesktopPlatform::handle(const SDL_Event& e, double age_us, InputFrame& in) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) update_display_size();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.focus_lost = true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      const SDL_Keycode sym = e.key.keysym.sym;
      if (sym == SDLK_ESCAPE || sym == SDLK_BACKSPACE || sym == SDLK_AC_BACK) {
        if (e.type == SDL_KEYDOWN) in.keys.push_back({kKeyBack, age_us});
        break;
      }
      const char* name = SDL_GetKeyName(sym);
      if (name && *name)
        in.buttons.push_back({ButtonEvent::Device::kKey, e.type == SDL_KEYDOWN, name, age_us});
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      pad_added(e.cdevice.which, true);
      break;
    case SDL_JOYDEVICEADDED:
      pad_added(e.jdevice.which, false);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
      pad_removed(e.type == SDL_JOYDEVICEREMOVED ? e.jdevice.which : e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const char* name = SDL_GameControllerGetStringForButton(
          static_cast<SDL_GameControllerButton>(e.cbutton.button));
      if (controllers_.count(e.cbutton.which) && name)
        in.buttons.push_back(
            {ButtonEvent::Device::kPad, e.type == SDL_CONTROLLERBUTTONDOWN, name, age_us});
      break;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      // A game controller's own joystick reports its buttons too: those come by name above.
      if (joysticks_.count(e.jbutton.which)) {
        char name[8];
        std::snprintf(name, sizeof name, "b%d", static_cast<int>(e.jbutton.button));
        in.buttons.push_back(
            {ButtonEvent::Device::kPad, e.type == SDL_JOYBUTTONDOWN, name, age_us});
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      pointer_event(in, PointerEvent::Kind::kDown, slots_.press(kMouseKey), e.button.x, e.button.y,
                    age_us);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      pointer_event(in, PointerEvent::Kind::kUp, slots_.release(kMouseKey), e.button.x, e.button.y,
                    age_us);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      pointer_event(in, PointerEvent::Kind::kMove, slots_.find(kMouseKey), e.motion.x, e.motion.y,
                    age_us);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      // Finger ids are unique per touch device only.
      const auto key =
          static_cast<int64_t>(((static_cast<uint64_t>(e.tfinger.touchId) << 20) ^
                                (static_cast<uint64_t>(e.tfinger.fingerId) & 0xFFFFF)) &
                               0x7FFFFFFFFFFFFFFF);
      const double wx = e.tfinger.x * window_w_, wy = e.tfinger.y * window_h_;
      if (e.type == SDL_FINGERDOWN)
        pointer_event(in, PointerEvent::Kind::kDown, slots_.press(key), wx, wy, age_us);
      else if (e.type == SDL_FINGERUP)
        pointer_event(in, PointerEvent::Kind::kUp, slots_.release(key), wx, wy, age_us);
      else
        pointer_event(in, PointerEvent::Kind::kMove, slots_.find(key), wx, wy, age_us);
      break;
    }
    default:
      break;
  }
}

}  // namespace tf
