// The browser build's entry point: puts the game together on the web platform and runs its frames
// from the page's display callback. The page (platform/web/index.html) calls tf_web_start() once
// sound is unlocked, tf_web_back() for the history's back, and the test hooks below. It also tells
// the page when a song start waits for its recordings, and which recordings to fetch meanwhile.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/assembly.hpp"
#include "app/web_songs.hpp"
#include "core/frame_loop.hpp"
#include "core/game.hpp"
#include "core/json.hpp"
#include "core/report.hpp"
#include "core/type_ids.hpp"
#include "gameplay/pausa.hpp"
#include "platform/web/web_platform.hpp"
#include "platform/web/web_storage.hpp"
#include "replay/replay.hpp"
#include "replay/replays.hpp"
#include "songs/catalogue.hpp"
#include "store/progress.hpp"

namespace {

struct App {
  std::unique_ptr<tf::WebPlatform> platform;
  std::unique_ptr<tf::Game> game;
  bool game_started = false;
  // Smoke figures for the page: display callbacks, game frames and the time spent in them.
  uint64_t callbacks = 0, frames = 0;
  double busy_ms = 0;
  // Display callbacks spent waiting for recordings, and the waits.
  uint64_t wait_callbacks = 0, waits = 0;
  bool waiting = false;
  std::string screen;  // the screen the background fetches were last ordered for
  // When the last play's discs would have stood on the line at chart time 0: the start of the
  // frame that laid out its chart, plus the chart's shift (performance.now()'s clock).
  double chart_origin_ms = -1;
  // What the page was last told of the play (manners.js), and the buzz the frame asks for.
  std::string manners_screen;
  bool manners_paused = false;
  int buzz = 0;
};

App* app = nullptr;

constexpr int kMissBuzzMs = 40;
constexpr int kEmptyPressBuzzMs = 25;

// clang-format off
EM_JS(void, tf_page_wait, (int on), {
  if (window.trifretPage) window.trifretPage.wait(!!on);
});
// clang-format on

// What the page may fetch ahead of a choice, into its cache (not into memory): only what one tap
// on this screen can start. On the title screen that is the tutorial while Play still leads to
// it; on a song-select page its own songs, top to bottom, left to right; elsewhere nothing.
std::vector<int> recordings_ahead(tf::Game& g) {
  const tf::Runtime& rt = g.rt;
  const std::string& name = rt.screen().name;
  std::vector<int> songs;
  if (name == "room0") {
    if (tf::read_tutorial_flag(g.ini) == 0) songs.push_back(100);
  } else if (name == "room1" || name == "Menu2") {
    std::vector<tf::Placement> thumbs;
    for (const tf::Placement& p : rt.screen().layout) {
      if (p.type >= tf::kMiniatura && p.type <= tf::kMiniatura12) thumbs.push_back(p);
    }
    std::stable_sort(thumbs.begin(), thumbs.end(), [](const auto& a, const auto& b) {
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    for (const tf::Placement& p : thumbs) songs.push_back(p.type - tf::kMiniatura + 1);
  }
  std::vector<int> ids;
  for (int song : songs) {
    const tf::SongRow* row = tf::find_song(song);
    if (!row) continue;
    for (int id : {row->pista, row->guitarras}) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  return ids;
}

// After a frame: the page's wait indicator, and what to fetch in the background.
void after_step(tf::WebPlatform& p, tf::Game& g) {
  const bool held = g.rt.change_held();
  if (held) ++app->wait_callbacks;
  const std::string& screen = g.rt.screen().name;
  if (screen != app->screen && !held) {
    app->screen = screen;
    // Nothing new during play: the play has the network and the device to itself.
    p.fetch_in_background(recordings_ahead(g));
  }
  // After the background's new order, so that the end of a wait starts nothing during play.
  if (held != app->waiting) {
    app->waiting = held;
    app->waits += held;
    tf_page_wait(held);
    if (!held) p.wait_over();
  }
}

// The play's pause, when the play screen is on (nullptr elsewhere).
const tf::Pausa* play_pause(tf::Game& g) {
  if (g.rt.screen().name != "room3") return nullptr;
  const tf::TypeInfo* t = g.rt.find_type("Pausa");
  return t ? dynamic_cast<const tf::Pausa*>(g.rt.first(t->id)) : nullptr;
}

// clang-format off
EM_JS(void, tf_page_manners, (const char* screen, int paused), {
  if (Module.tfManners) Module.tfManners.screen(UTF8ToString(screen), !!paused);
});
// clang-format on

// clang-format off
EM_JS(void, tf_page_vibrate, (int ms), {
  if (Module.tfManners) Module.tfManners.vibrate(ms);
});
// clang-format on

// After a frame: the page's wake lock and sideways hint follow the play and its pause, and the
// phone gives a short buzz for the frame's empty presses and misses.
void after_frame(tf::Game& g) {
  const tf::Pausa* pausa = play_pause(g);
  const bool paused = pausa && pausa->estado == tf::Pausa::kPausado;
  const std::string& screen = g.rt.screen().name;
  if (screen != app->manners_screen || paused != app->manners_paused) {
    app->manners_screen = screen;
    app->manners_paused = paused;
    tf_page_manners(screen.c_str(), paused ? 1 : 0);
  }
  if (app->buzz && g.settings.vibrate) tf_page_vibrate(app->buzz);
  app->buzz = 0;
}

// One frame of the game, when due (or now, forced).
bool run_frame(double now_ms, bool forced) {
  tf::WebPlatform& p = *app->platform;
  tf::Game& g = *app->game;
  if (!p.started()) return true;
  if (!app->game_started) {
    // The first frame waits for the next display callback, so that putting the game together
    // does not count as its time.
    if (forced) return true;
    app->game_started = true;
    g.start();
    return true;
  }
  if (forced ? !p.frame_now(now_ms, tf::loop_fps(g)) : !p.frame_due(now_ms, tf::loop_fps(g))) {
    // Between game frames the display still gets a picture: the last frame, moved on to now.
    if (!forced) p.show_between(now_ms);
    return true;
  }
  const double frame_start = p.frame_start_ms();
  const double t0 = emscripten_get_now();
  const tf::StepResult r = tf::step_frame(g);
  if (g.rt.drew_last_frame()) p.frame_shown(now_ms);
  const tf::PlayRecord& play = g.play;
  if (play.start_frame == g.rt.frame_number() && play.units_per_ms > 0)
    app->chart_origin_ms = frame_start + play.shift_units / play.units_per_ms;
  tf::web::songs_frame();
  if (r == tf::StepResult::kWaiting) {
    after_step(p, g);
    return true;
  }
  app->busy_ms += emscripten_get_now() - t0;
  ++app->frames;
  after_step(p, g);
  after_frame(g);
  return r == tf::StepResult::kRan;
}

EM_BOOL on_display_frame(double now_ms, void* /*user*/) {
  ++app->callbacks;
  return run_frame(now_ms, false) ? EM_TRUE : EM_FALSE;
}

// The page goes to the background: a play pauses in a frame run at once (no display callback
// comes while the page is hidden), and the sound stops once that pause has been heard.
double on_hide() {
  tf::Game& g = *app->game;
  if (!play_pause(g) || g.rt.change_held()) return 0;
  run_frame(emscripten_get_now(), true);
  return static_cast<double>(g.audio.lead_us()) / 1000 + 150;
}

// clang-format off
EM_JS(void, tf_page_failed, (const char* why), {
  if (window.trifretPage) window.trifretPage.fail(UTF8ToString(why));
});
// clang-format on

// The page passes ?seed=N, ?song=N, ?pixel_ratio=N and ?display_hz=N on as "--seed N",
// "--start-song N", "--pixel-ratio N" and "--display-hz N".
const char* option(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return nullptr;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void tf_web_start(int with_sound) {
  if (app) app->platform->start(with_sound != 0);
}

// The phone's back button (the page's history back): during a play it pauses first, and only a
// back in the pause leaves (the back key, Escape or Backspace, leaves at once as everywhere).
EMSCRIPTEN_KEEPALIVE void tf_web_back() {
  if (!app) return;
  const tf::Pausa* pausa = play_pause(*app->game);
  if (pausa && pausa->estado != tf::Pausa::kPausado) {
    tf::request_pause(*app->game, "back");
  } else {
    app->platform->back();
  }
}

// The page asks a play to pause: by "sideways" (turned) or "interrupted" (the sound, by a call).
EMSCRIPTEN_KEEPALIVE void tf_web_pause(const char* by) {
  static std::string why;
  if (!app) return;
  why = by ? by : "page";
  tf::request_pause(*app->game, why.c_str());
}

// The page is being left (pagehide) without having been hidden first.
EMSCRIPTEN_KEEPALIVE void tf_web_page_hidden() {
  if (app) app->platform->page_hidden();
}

// The run report of the command line's --report, for the browser test.
EMSCRIPTEN_KEEPALIVE const char* tf_web_report() {
  static std::string text;
  text = app ? tf::make_report(*app->game) : "{}";
  return text.c_str();
}

// Display callbacks, game frames and the time they took; the canvas; sound; the house ads.
EMSCRIPTEN_KEEPALIVE const char* tf_web_stats() {
  static std::string text;
  if (!app) return "{}";
  tf::WebPlatform& p = *app->platform;
  const tf::HouseAds& ads = p.house_ads();
  tf::Json j;
  j.begin_object();
  j.field("callbacks", static_cast<double>(app->callbacks))
      .field("frames", static_cast<double>(app->frames))
      .field("busy_ms", app->busy_ms)
      .field("pixel_w", p.pixel_width())
      .field("pixel_h", p.pixel_height())
      .field("pixel_ratio", p.pixel_ratio())
      .field("view_x", p.view().x)
      .field("view_y", p.view().y)
      .field("view_w", p.view().w)
      .field("view_h", p.view().h)
      .field("sound", p.sound().running())
      .field("audio_worklet", p.sound().uses_worklet())
      .field("underruns", p.sound().underruns())
      .field("audio_queued", p.sound().queued_frames())
      .field("waiting", app->waiting)
      .field("waits", static_cast<double>(app->waits))
      .field("wait_callbacks", static_cast<double>(app->wait_callbacks))
      .field("hidden", p.hidden())
      .field("presses", static_cast<double>(p.presses()))
      .field("watching", app->game->stand_in != nullptr);
  // The mixer's clock, and the output sample on which the current song's two recordings began.
  const tf::Mixer& mixer = p.sound().mixer();
  const tf::GameGlobals& g = app->game->G;
  j.field("sample_rate", mixer.sample_rate())
      .field("audio_frames", static_cast<double>(mixer.frames_rendered()))
      .field("backing_start", g.Pista ? static_cast<double>(mixer.start_frame(*g.Pista)) : -1.0)
      .field("lead_start",
             g.Guitarras ? static_cast<double>(mixer.start_frame(*g.Guitarras)) : -1.0);
  // Sound and picture: output sample n is the mix of sample n - output_delay. A play's discs
  // reach the line when the frame clock, from the frame that laid out its chart, has run their
  // chart time and the chart's shift: chart_origin_ms is that frame's start plus the shift.
  j.field("lead_ms", static_cast<double>(mixer.lead_us()) / 1000)
      .field("output_delay", mixer.output_delay_frames())
      .field("late_calls", static_cast<double>(mixer.late_calls()))
      .field("backing_played_s", g.Pista ? mixer.played_seconds(*g.Pista) : -1.0)
      .field("chart_origin_ms", app->chart_origin_ms);
  j.field("banner_shown", ads.banner_shown())
      .field("banner_x", ads.banner_x())
      .field("banner_w", ads.banner_width())
      .field("banner_y", ads.banner_y())
      .field("interstitial_showing", ads.interstitial_showing());
  j.end_object();
  text = j.str();
  return text.c_str();
}

// A replay file dropped on the page (platform/web/replays.js), played back over the game: "" when
// it plays, else why not, in one line.
EMSCRIPTEN_KEEPALIVE const char* tf_web_watch_replay(const char* file) {
  static std::string why;
  why.clear();
  if (!app) return "the game has not started";
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  char buf[65536];
  while (in && bytes.size() <= tf::kMaxReplayBytes) {
    in.read(buf, sizeof buf);
    bytes.append(buf, static_cast<size_t>(in.gcount()));
  }
  if (bytes.size() > tf::kMaxReplayBytes) return "it is over 8 MiB";
  if (!app->game->replays || !app->game->replays->watch_bytes(bytes, &why)) {
    if (why.empty()) why = "this page keeps no replays";
    return why.c_str();
  }
  return "";
}

// What the results screen's Save does, for the browser test: the last play's file downloaded.
EMSCRIPTEN_KEEPALIVE int tf_web_save_replay() {
  return app && app->game->replays && app->game->replays->hand_out_last() ? 1 : 0;
}

// What the last frame showed that a finger or an eye has to meet, for the browser's check of
// sizes on a phone: every flat text with its font size (em; design units, or display pixels for
// the overlay of the ads), and every visible entity that takes touches, with its shape.
EMSCRIPTEN_KEEPALIVE const char* tf_web_layout() {
  static std::string text;
  if (!app) return "{}";
  tf::Runtime& rt = app->game->rt;
  tf::Json j;
  j.begin_object().field("screen", rt.screen().name).key("texts").begin_array();
  for (const tf::GlRenderer::DrawnText& t : app->platform->gl_renderer().texts()) {
    j.begin_object()
        .field("text", t.text)
        .field("em", t.em)
        .field("overlay", t.overlay)
        .end_object();
  }
  j.end_array().key("controls").begin_array();
  for (const tf::Entity* e : rt.live_entities()) {
    const tf::TypeInfo& t = e->info();
    if (!e->visible || !t.has_shape || !(t.handlers & tf::kHandlesPointer)) continue;
    const tf::Rect r = rt.world_shape(*e);
    j.begin_object()
        .field("type", t.name)
        .field("x1", r.x1)
        .field("y1", r.y1)
        .field("x2", r.x2)
        .field("y2", r.y2)
        .end_object();
  }
  j.end_array().end_object();
  text = j.str();
  return text.c_str();
}

// The pictures drawn since the last call: for each, the moment it shows, the display callback
// that drew it (ms on performance.now()'s clock) and 1 for a game frame's own, as
// [[at, callback, frame], ...].
EMSCRIPTEN_KEEPALIVE const char* tf_web_shown() {
  static std::string text;
  text = "[";
  if (app) {
    char buf[80];
    for (const tf::WebPlatform::Shown& s : app->platform->shown()) {
      std::snprintf(buf, sizeof buf, "%s[%.3f,%.3f,%d]", text.size() > 1 ? "," : "", s.at_ms,
                    s.callback_ms, s.frame ? 1 : 0);
      text += buf;
    }
    app->platform->clear_shown();
  }
  text += "]";
  return text.c_str();
}

// The centre of the first live entity of a type, in screen units, as the command line's input
// scripts aim at it; null when there is none.
EMSCRIPTEN_KEEPALIVE const char* tf_web_centre(const char* type) {
  static std::string text;
  text = "null";
  if (!app) return text.c_str();
  tf::Runtime& rt = app->game->rt;
  const tf::TypeInfo* t = rt.find_type(type);
  const tf::Entity* e = t && t->has_shape ? rt.first(t->id) : nullptr;
  if (e) {
    const tf::Rect r = rt.world_shape(*e);
    tf::Json j;
    j.begin_object().field("x", (r.x1 + r.x2) / 2).field("y", (r.y1 + r.y2) / 2).end_object();
    text = j.str();
  }
  return text.c_str();
}
}

int main(int argc, char** argv) {
  auto made = std::make_unique<App>();
  tf::WebOptions web;
  if (const char* ratio = option(argc, argv, "--pixel-ratio")) {
    web.store_max_pixel_ratio = std::strtod(ratio, nullptr);
  }
  std::string why;
  made->platform = tf::WebPlatform::open(std::move(web), why);
  if (!made->platform) {
    tf_page_failed(why.c_str());
    return 0;
  }
  // ?display_hz=0: one picture a game frame (to compare against).
  if (const char* hz = option(argc, argv, "--display-hz"); hz && std::strtod(hz, nullptr) == 0)
    made->platform->set_show_between(false);
  tf::GameOptions options;
  options.assets_dir = tf::kAssetsDir;
  if (const char* seed = option(argc, argv, "--seed")) {
    options.seed = std::strtoull(seed, nullptr, 10);
  } else {
    options.seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  if (const char* song = option(argc, argv, "--start-song")) {
    const int n = std::atoi(song);
    if (tf::find_song(n)) options.start_song = n;
  }
  made->game = std::make_unique<tf::Game>(*made->platform, options);
  tf::assemble_game(*made->game);
  tf::web::songs_attach(*made->game);
  // A short buzz for an empty press (the camera's shake) or a miss: one per frame at most.
  made->game->trace.set_listener([](std::string_view event) {
    if (!app) return;
    if (event == "miss") app->buzz = std::max(app->buzz, kMissBuzzMs);
    if (event == "shake") app->buzz = std::max(app->buzz, kEmptyPressBuzzMs);
  });
  made->platform->on_hide = on_hide;
  app = made.release();  // lives as long as the page
  emscripten_request_animation_frame_loop(on_display_frame, nullptr);
  return 0;
}
