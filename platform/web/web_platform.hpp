// The browser platform: a WebGL 2 context on the page's canvas with the GL renderer, our mixer on
// Web Audio, touch, mouse and keys through Emscripten's html5 API (the window's blur pauses a
// play), the file store in the browser's persistent storage, and the house ads. It does not loop
// itself: the page's display callback asks frame_due() and runs one frame of the game loop
// (core/frame_loop's step_frame) when it says so.
//
// The canvas fills the page; it is drawn at the device's pixel ratio, capped by the setting
// [web] max_pixel_ratio of settings.ini (default 2) so that phones with very dense screens do not
// fill three times the pixels for a picture they cannot show better. The design screen sits inside
// the safe area (clear of a notch), the scene's background fills the rest. Rotation and resizing
// are picked up on the next display callback.
#pragma once

#include <emscripten/html5.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/platform_base.hpp"
#include "platform/gl/gl_renderer.hpp"
#include "platform/web/frame_limiter.hpp"
#include "platform/web/page_input.hpp"
#include "platform/web/web_audio.hpp"
#include "platform/web/web_storage.hpp"

namespace tf {

struct WebOptions {
  std::filesystem::path assets_dir = kAssetsDir;
  std::filesystem::path save_dir = kSaveDir;
  std::string canvas = "#canvas";
  std::optional<double> store_max_pixel_ratio;  // written to settings.ini before it is read
};

// What settings.ini may say about the page, in its [web] section.
struct WebSettings {
  double max_pixel_ratio = 2;
  int audio_block_frames = 1024;
};
WebSettings read_web_settings(IniStore& ini);
// Stores a new cap (the page's ?pixel_ratio=N), keeping the rest of the file.
void write_max_pixel_ratio(IniStore& ini, double ratio);

class WebPlatform final : public PlatformBase {
 public:
  // The platform on the page's canvas, or nullptr with the reason when the browser gives no
  // WebGL 2 context. (The build has no C++ exceptions: a throw would end the program.)
  static std::unique_ptr<WebPlatform> open(WebOptions options, std::string& why);
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  Renderer& renderer() override { return *renderer_; }
  Audio& audio() override { return sound_->mixer(); }
  int64_t next_frame(double fps) override;
  InputFrame poll_input() override;
  void game_ended() override;
  // The recordings come from the server (or the song storage) when first wanted (sounds.js); this
  // asks for the missing ones ahead of everything else, and lets the other songs' go from memory.
  bool sounds_ready(std::span<const int> ids) override;
  // The cache folder lies in the save folder, which the page's storage keeps.
  void cache_written() override;
  std::string system_language() const override;
  // What to fetch while nothing waits, nearest first (sound ids; none during play).
  void fetch_in_background(std::span<const int> ids);
  // The wait for a song's recordings is over, one way or the other.
  void wait_over();

  // The page's start: sound is unlocked (or known to be unavailable, then the game plays silently).
  void start(bool with_sound);
  bool started() const { return started_; }
  // Called on every display callback; true when a game frame is due now.
  bool frame_due(double now_ms, double fps);
  // A frame to be run now, due or not (see on_hide); false before the start or after the end.
  bool frame_now(double now_ms, double fps);
  // On a display callback with no frame due: the last frame shown again, what moves in it moved
  // on to now. False when nothing is drawn (nothing moves, or it is off).
  bool show_between(double now_ms);
  // The game frame begun at this callback has drawn its picture.
  void frame_shown(double now_ms);
  // Off: one picture a game frame, as the game makes them (the page's ?display_hz=0).
  void set_show_between(bool on) { show_between_ = on; }
  // The moment each of the last pictures drawn shows, and the callback that drew it (ms).
  struct Shown {
    double at_ms, callback_ms;
    bool frame;  // a game frame's own picture
  };
  const std::vector<Shown>& shown() const { return shown_; }
  void clear_shown() { shown_.clear(); }
  // The page's history went back (a phone's back button).
  void back() { input_.back(); }
  // The page went to the background (hidden, or left): the player's eye is lost, then this is
  // called, and the sound stops after the milliseconds it gives (the game's own pause, made in a
  // frame run there and then, has been heard by then).
  std::function<double()> on_hide;
  void page_hidden();

  GlRenderer& gl_renderer() { return *renderer_; }
  WebAudioOutput& sound() { return *sound_; }
  int pixel_width() const { return pixel_w_; }
  int pixel_height() const { return pixel_h_; }
  double pixel_ratio() const { return ratio_; }
  // Where the design screen is on the canvas, in canvas pixels.
  const Viewport& view() const { return view_; }
  bool hidden() const { return hidden_; }
  // When the current frame began, on performance.now()'s clock.
  double frame_start_ms() const { return frame_start_ms_; }
  // Pointer presses handed to the game so far.
  uint64_t presses() const { return presses_; }

 private:
  WebPlatform(WebOptions options, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl);
  void update_size();
  void install_handlers();
  static EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void* self);
  static EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* self);
  static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* self);
  static EM_BOOL on_blur(int type, const EmscriptenFocusEvent* e, void* self);
  static EM_BOOL on_visibility(int type, const EmscriptenVisibilityChangeEvent* e, void* self);
  void set_hidden(bool hidden);

  WebOptions options_;
  WebSettings settings_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl_ = 0;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<WebAudioOutput> sound_;
  PageInput input_;
  FrameLimiter limiter_;
  int64_t frame_us_ = 0;
  double frame_start_ms_ = 0;
  uint64_t presses_ = 0;
  bool show_between_ = true;
  std::vector<Shown> shown_;  // up to kShownKept, for measuring
  bool started_ = false;
  bool ended_ = false;
  bool hidden_ = false;
  double css_w_ = 0, css_h_ = 0, ratio_ = 0;
  std::array<double, 4> safe_css_{};  // the safe area's insets, CSS pixels
  int pixel_w_ = 0, pixel_h_ = 0;
  Viewport view_;
};

}  // namespace tf
