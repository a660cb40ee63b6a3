/*
 * Ties the runtime, the platform's services and the player's settings into one running game. A
 * sound call passes through the tracing wrapper, then the volume layer, then the platform's mixer;
 * settings and ad calls are traced in the same way. The constructor hangs the input chain and the
 * early sound commit on the runtime as hooks. After it, start() enters the first screen and
 * frame() carries the game through one frame at a time.
 */
#include "core/game.hpp"

#include <cmath>

#include "core/frame_loop.hpp"
#include "core/sounds.hpp"
#include "songs/catalogue.hpp"

namespace tf {

void take_to_grid(InputFrame& in) {
  // Rounds to the nearest sixteenth: 10.04 * 16 = 160.64 becomes 161, which gives 10.0625.
  const auto place = [](double v) { return std::round(v * kInputGrid) / kInputGrid; };
  for (PointerEvent& p : in.pointers) {
    p.x = place(p.x);
    p.y = place(p.y);
    p.age_us = std::round(p.age_us);
  }
  for (ButtonEvent& b : in.buttons) b.age_us = std::round(b.age_us);
  for (KeyPress& k : in.keys) k.age_us = std::round(k.age_us);
}

struct Game::Observer final : RuntimeObserver {
  explicit Observer(Trace& t) : trace(t) {}
  void on_screen_change(const std::string& from, const std::string& to) override {
    trace.event("screen", [&](Json& j) { j.field("from", from).field("to", to); });
  }
  void on_create(const Entity& e) override {
    trace.event("create",
                [&](Json& j) { j.field("type", e.info().name).field("x", e.x).field("y", e.y); });
  }
  void on_remove(const Entity& e) override {
    trace.event("remove", [&](Json& j) { j.field("type", e.info().name); });
  }
  Trace& trace;
};

// audio, ini and ads are bound here to wrappers that are constructed further down the list, so
// nothing may call through them until the initialisers are done.
Game::Game(Platform& p, GameOptions opts, std::FILE* trace_out)
    : rt(p.renderer()),
      platform(p),
      renderer(p.renderer()),
      audio(traced_audio_),
      ini(traced_ini_),
      ads(traced_ads_),
      options(std::move(opts)),
      volumes_(p.audio(),
               [this](int id) {
                 if (id == kSndPlay || id == kSndNext || id == kSndCalibrar)
                   return SoundGroup::kEffects;
                 // Every song's lead recording, and an imported song's.
                 for (const SongRow& row : CatalogoCanciones) {
                   if (row.guitarras == id) return SoundGroup::kLead;
                 }
                 // Read when the lambda is called, not when it is made, so it follows the song
                 // that is current then.
                 if (G.Guitarras && *G.Guitarras == id) return SoundGroup::kLead;
                 return SoundGroup::kMusic;
               }),
      traced_audio_(volumes_, trace),
      traced_ini_(p.ini(), trace),
      traced_ads_(p.ads(), trace) {
  trace.set_output(trace_out);
  if (trace.on()) {
    observer_ = std::make_unique<Observer>(trace);
    rt.set_observer(observer_.get());
  }
  rt.seed(options.seed);
  rt.input_hook = [this](InputFrame& in) {
    if (extra_input) extra_input(in);
    // Comes after extra_input so that added events are rounded too, and before translate, which
    // passes the buttons' times on to the codes.
    take_to_grid(in);
    controls.translate(in, G.Room == "Juego");
    // A showing interstitial is modal: the taps, keys and buttons it takes never reach the game.
    ads.take_input(in);
    if (input_tap) input_tap(in);
    if (input_filter) input_filter(in);
  };
  // The frame's sound is on its way before the picture is drawn: the drawing, however long it
  // takes, does not count against the platform's lead. (A screen change, which skips the drawing,
  // is committed by the frame loop's end_frame.)
  rt.before_draw = [this] { audio.end_frame(); };
}

Game::~Game() = default;

void Game::apply_language() {
  if (settings.language == "en") {
    texts.set_language(Language::kEnglish);
  } else if (settings.language == "es") {
    texts.set_language(Language::kSpanish);
  } else {
    // An empty or unknown setting also ends up here.
    texts.set_language(language_from(platform.system_language()));
  }
}

void Game::apply_volumes() {
  volumes_.set_volume(SoundGroup::kMusic, settings.music / 100);
  volumes_.set_volume(SoundGroup::kLead, settings.lead / 100);
  volumes_.set_volume(SoundGroup::kEffects, settings.effects / 100);
}

void Game::start() {
  trace.set_frame(0);
  rt.start(options.first_screen);
}

void Game::frame(int64_t prev_frame_us, const InputFrame& input) {
  // The runtime's count still excludes this frame, so the first call traces as frame 1; frame 0 is
  // start()'s.
  trace.set_frame(rt.frame_number() + 1);
  traced_ads_.poll();
  if (rt.frame_number() == 0 && before_first_frame) before_first_frame();
  rt.frame(prev_frame_us, input);
}

}  // namespace tf
