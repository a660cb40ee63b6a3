#include "platform/web/web_platform.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/web/web_storage.hpp"

namespace tf {

namespace {

// Pictures remembered for measuring: ten minutes at 60 a second.
constexpr size_t kShownKept = 36000;

// clang-format off
EM_JS(void, tf_page_ended, (), {
  if (window.trifretPage) window.trifretPage.thanks();
});
// clang-format on

// The safe area's insets in CSS pixels (left, top, right, bottom), as the page measured them.
// clang-format off
EM_JS(void, tf_safe_insets, (double* out), {
  var s = window.trifretPage ? window.trifretPage.safeArea() : [0, 0, 0, 0];
  for (var i = 0; i < 4; ++i) HEAPF64[(out >> 3) + i] = s[i];
});
// clang-format on

// clang-format off
EM_JS(int, tf_sound_use, (const char* paths), {
  var list = UTF8ToString(paths);
  return Module.tfSounds.use(list ? list.split('\n') : []);
});
// clang-format on

// clang-format off
EM_JS(void, tf_sound_background, (const char* paths), {
  var list = UTF8ToString(paths);
  Module.tfSounds.background(list ? list.split('\n') : []);
});
// clang-format on

// clang-format off
EM_JS(void, tf_sound_settle, (), {
  Module.tfSounds.settle();
});
// clang-format on

// Whether the browser's first language is Spanish ("es", "es-ES", "es-419").
// clang-format off
EM_JS(int, tf_browser_spanish, (), {
  var code = (navigator.languages && navigator.languages[0]) || navigator.language || "";
  return /^es([-_]|$)/i.test(String(code)) ? 1 : 0;
});
// clang-format on

}  // namespace

WebSettings read_web_settings(IniStore& ini) {
  WebSettings s;
  ini.open(kSettingsFile);
  s.max_pixel_ratio =
      std::clamp(ini.read_real("web", "max_pixel_ratio", s.max_pixel_ratio), 0.5, 4.0);
  // The page's audio node takes powers of two from 256 to 16384 only.
  const double block = ini.read_real("web", "audio_block_frames", s.audio_block_frames);
  int pow2 = 256;
  while (pow2 < 16384 && pow2 < block) pow2 *= 2;
  s.audio_block_frames = pow2;
  ini.close();
  return s;
}

void write_max_pixel_ratio(IniStore& ini, double ratio) {
  ini.open(kSettingsFile);
  ini.write_real("web", "max_pixel_ratio", ratio);
  ini.close();
}

std::unique_ptr<WebPlatform> WebPlatform::open(WebOptions options, std::string& why) {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_TRUE;
  attrs.stencil = EM_FALSE;
  attrs.antialias = EM_FALSE;
  attrs.premultipliedAlpha = EM_FALSE;
  attrs.preserveDrawingBuffer = EM_FALSE;
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl =
      emscripten_webgl_create_context(options.canvas.c_str(), &attrs);
  if (gl <= 0) {
    why = "This browser gives the game no WebGL 2, which it needs to draw.";
    return nullptr;
  }
  return std::unique_ptr<WebPlatform>(new WebPlatform(std::move(options), gl));
}

WebPlatform::WebPlatform(WebOptions options, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl)
    : PlatformBase(options.save_dir), options_(std::move(options)), gl_(gl) {
  ini_.after_write = [] { sync_storage(); };
  files_.after_change = [] { sync_storage(); };
  files_.hand_out_file = [](const std::filesystem::path& file) { return hand_out(file.string()); };
  if (options_.store_max_pixel_ratio) write_max_pixel_ratio(ini_, *options_.store_max_pixel_ratio);
  settings_ = read_web_settings(ini_);
  emscripten_webgl_make_context_current(gl_);

  GlRendererOptions drawing{options_.assets_dir, {}};
  drawing.fill_bars = true;  // a phone's whole screen shows the scene
  renderer_ = std::make_unique<GlRenderer>(drawing);
  // Before "Tap to start", while there is no sound to starve.
  renderer_->preload();
  sound_ = std::make_unique<WebAudioOutput>(settings_.audio_block_frames);
  update_size();
  install_handlers();
}

WebPlatform::~WebPlatform() {
  const char* c = options_.canvas.c_str();
  emscripten_set_touchstart_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousedown_callback(c, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
  renderer_.reset();
  sound_.reset();
  if (gl_ > 0) emscripten_webgl_destroy_context(gl_);
}

void WebPlatform::install_handlers() {
  const char* c = options_.canvas.c_str();
  emscripten_set_touchstart_callback(c, this, EM_TRUE, &WebPlatform::on_touch);
  emscripten_set_touchmove_callback(c, this, EM_TRUE, &WebPlatform::on_touch);
  emscripten_set_touchend_callback(c, this, EM_TRUE, &WebPlatform::on_touch);
  emscripten_set_touchcancel_callback(c, this, EM_TRUE, &WebPlatform::on_touch);
  emscripten_set_mousedown_callback(c, this, EM_TRUE, &WebPlatform::on_mouse);
  // Releases and moves count wherever the mouse is, as a held button stays held off the canvas.
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE,
                                  &WebPlatform::on_mouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE,
                                    &WebPlatform::on_mouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE,
                                  &WebPlatform::on_key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE,
                                &WebPlatform::on_key);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE,
                               &WebPlatform::on_blur);
  emscripten_set_visibilitychange_callback(this, EM_TRUE, &WebPlatform::on_visibility);
}

void WebPlatform::update_size() {
  double css_w = 0, css_h = 0;
  emscripten_get_element_css_size(options_.canvas.c_str(), &css_w, &css_h);
  css_w = std::max(1.0, css_w);
  css_h = std::max(1.0, css_h);
  const double ratio = std::min(emscripten_get_device_pixel_ratio(), settings_.max_pixel_ratio);
  std::array<double, 4> safe{};
  tf_safe_insets(safe.data());
  if (css_w == css_w_ && css_h == css_h_ && ratio == ratio_ && safe == safe_css_) return;
  css_w_ = css_w;
  css_h_ = css_h;
  ratio_ = ratio;
  safe_css_ = safe;
  pixel_w_ = std::max(1, static_cast<int>(std::lround(css_w * ratio)));
  pixel_h_ = std::max(1, static_cast<int>(std::lround(css_h * ratio)));
  const auto px = [&](double css) { return static_cast<int>(std::lround(css * ratio)); };
  const Insets insets{px(safe[0]), px(safe[1]), px(safe[2]), px(safe[3])};
  emscripten_set_canvas_element_size(options_.canvas.c_str(), pixel_w_, pixel_h_);
  renderer_->set_display_size(pixel_w_, pixel_h_);
  renderer_->set_safe_area(insets);
  ads_.set_display_size(pixel_w_, pixel_h_);
  ads_.set_safe_insets(insets.left, insets.top, insets.right, insets.bottom);
  // The banner is as many points as on any phone app, whatever the density of the display.
  ads_.set_pixels_per_point(ratio);
  const Viewport lb = letterbox(pixel_w_, pixel_h_, insets);
  view_ = lb;
  input_.set_letterbox(css_w, css_h, pixel_w_, pixel_h_, lb);
}

void WebPlatform::start(bool with_sound) {
  if (started_) return;
  started_ = true;
  if (!with_sound || !sound_->running()) {
    sound_->play_silently();
  } else {
    sound_->schedule();
  }
}

bool WebPlatform::frame_due(double now_ms, double fps) {
  sound_->feed();
  // Browsers stop display callbacks for hidden pages, mostly; a frame that comes anyway waits too.
  if (!started_ || ended_ || hidden_) return false;
  update_size();
  const std::optional<int64_t> us = limiter_.tick(now_ms, fps);
  if (!us) return false;
  frame_us_ = *us;
  frame_start_ms_ = now_ms;
  return true;
}

bool WebPlatform::frame_now(double now_ms, double fps) {
  if (!started_ || ended_) return false;
  frame_us_ = limiter_.force(now_ms, fps);
  frame_start_ms_ = now_ms;
  return true;
}

void WebPlatform::frame_shown(double now_ms) {
  if (shown_.size() < kShownKept) shown_.push_back({frame_start_ms_, now_ms, true});
}

bool WebPlatform::show_between(double now_ms) {
  if (!show_between_ || !started_ || ended_ || hidden_ || frame_start_ms_ <= 0) return false;
  // Shown at the same display's turn as a frame drawn now would be.
  if (!renderer_->present_moved((now_ms - frame_start_ms_) / 1000)) return false;
  if (shown_.size() < kShownKept) shown_.push_back({now_ms, now_ms, false});
  return true;
}

InputFrame WebPlatform::poll_input() {
  // The DOM's event times and the display callback's are both on performance.now()'s clock.
  InputFrame in = input_.take(frame_start_ms_);
  for (const PointerEvent& e : in.pointers) presses_ += e.kind == PointerEvent::Kind::kDown;
  return in;
}

int64_t WebPlatform::next_frame(double /*fps*/) {
  // The display callbacks' clock is the one the audio callback reports on.
  sound_->mixer().begin_frame(frame_start_ms_ * 1000);
  return frame_passed(frame_us_);
}

void WebPlatform::cache_written() {
  sync_storage();
}

std::string WebPlatform::system_language() const {
  // The game tells only Spanish from English.
  return tf_browser_spanish() ? "es" : "en";
}

bool WebPlatform::sounds_ready(std::span<const int> ids) {
  // All of them at once, so that a song's recordings come together and the page knows which
  // song is to be kept in memory.
  std::string paths;
  for (int id : ids) {
    const std::string file = sound_->mixer().file(id);
    if (file.empty()) continue;
    if (!paths.empty()) paths += '\n';
    paths += file;
  }
  const bool here = tf_sound_use(paths.c_str()) != 0;
  // A song that starts before the page knows when its sound is heard starts a little off.
  return here && sound_->settled();
}

void WebPlatform::fetch_in_background(std::span<const int> ids) {
  std::string paths;
  for (int id : ids) {
    const std::string file = sound_->mixer().file(id);
    if (file.empty()) continue;
    if (!paths.empty()) paths += '\n';
    paths += file;
  }
  tf_sound_background(paths.c_str());
}

void WebPlatform::wait_over() {
  tf_sound_settle();
}

void WebPlatform::game_ended() {
  if (ended_) return;
  ended_ = true;
  sound_->mixer().stop_all();
  sound_->close();
  tf_page_ended();
}

EM_BOOL WebPlatform::on_touch(int type, const EmscriptenTouchEvent* e, void* self) {
  auto* p = static_cast<WebPlatform*>(self);
  PageInput::TouchKind kind = PageInput::TouchKind::kMove;
  switch (type) {
    case EMSCRIPTEN_EVENT_TOUCHSTART:
      kind = PageInput::TouchKind::kStart;
      break;
    case EMSCRIPTEN_EVENT_TOUCHEND:
      kind = PageInput::TouchKind::kEnd;
      break;
    case EMSCRIPTEN_EVENT_TOUCHCANCEL:
      kind = PageInput::TouchKind::kCancel;
      break;
    default:
      break;
  }
  TouchPoint points[32];
  const int n = std::min<int>(e->numTouches, 32);
  for (int i = 0; i < n; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    points[i] = {t.identifier, static_cast<double>(t.clientX), static_cast<double>(t.clientY),
                 t.isChanged != 0};
  }
  p->input_.touch(kind, points, n, e->timestamp);
  return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
}

EM_BOOL WebPlatform::on_mouse(int type, const EmscriptenMouseEvent* e, void* self) {
  auto* p = static_cast<WebPlatform*>(self);
  // The canvas sits at the page's top-left corner, so page coordinates are canvas coordinates,
  // also for a release over some other element.
  const auto x = static_cast<double>(e->clientX), y = static_cast<double>(e->clientY);
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      p->input_.mouse_down(e->button, x, y, e->timestamp);
      return EM_TRUE;
    case EMSCRIPTEN_EVENT_MOUSEUP:
      p->input_.mouse_up(e->button, x, y, e->timestamp);
      return EM_FALSE;
    default:
      p->input_.mouse_move(x, y, e->timestamp);
      return EM_FALSE;
  }
}

EM_BOOL WebPlatform::on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
  auto* p = static_cast<WebPlatform*>(self);
  if (type == EMSCRIPTEN_EVENT_KEYUP) {
    p->input_.key_up(e->code, e->timestamp);
    return EM_FALSE;
  }
  return p->input_.key_down(e->key, e->repeat != 0, e->code, static_cast<int>(e->location),
                            e->timestamp)
             ? EM_TRUE
             : EM_FALSE;
}

EM_BOOL WebPlatform::on_blur(int /*type*/, const EmscriptenFocusEvent* /*e*/, void* self) {
  static_cast<WebPlatform*>(self)->input_.focus_lost();
  return EM_FALSE;
}

EM_BOOL WebPlatform::on_visibility(int /*type*/, const EmscriptenVisibilityChangeEvent* e,
                                   void* self) {
  static_cast<WebPlatform*>(self)->set_hidden(e->hidden != 0);
  return EM_FALSE;
}

void WebPlatform::page_hidden() {
  set_hidden(true);
}

void WebPlatform::set_hidden(bool hidden) {
  const bool was = hidden_;
  hidden_ = hidden;
  if (!started_ || ended_ || hidden == was) return;
  // Away from the page the game and its sound stand still together, so the notes still meet
  // the music when it comes back; a play pauses, and goes on when the player says.
  if (hidden_) {
    input_.focus_lost();
    const double wait_ms = on_hide ? on_hide() : 0;
    sound_->suspend(wait_ms);
  } else {
    sound_->resume();
    limiter_.restart();
  }
}

}  // namespace tf
