/*
 * Builds a Replay from a running game through three of its hooks. Entering the play screen starts
 * a fresh recording, each input frame then adds its events and duration, and the end of the play
 * adds the result and hands the whole over. The hooks share one Recording, which holds a reference
 * to the game, so none of them may run once the game is gone.
 */
#include "replay/recorder.hpp"

#include <memory>

#include "core/game.hpp"
#include "replay/build_id.hpp"
#include "replay/play_probe.hpp"
#include "songs/catalogue.hpp"

namespace tf {

namespace {

constexpr const char* kPlayScreen = "room3";

struct Recording {
  Recording(Game& g, std::function<void(Replay&&)> k, std::function<void(const std::string&)> w)
      : game(g), kept(std::move(k)), warn(std::move(w)) {}
  Game& game;
  std::function<void(Replay&&)> kept;
  std::function<void(const std::string&)> warn;
  bool on = false;
  std::string broken;  // why this play cannot be kept
  Replay r;
  InputHash input;

  void begin() {
    on = true;
    broken.clear();
    input = InputHash();
    r = Replay();
    r.build = build_id();
    describe_song(game, r);
    const Runtime& rt = game.rt;
    r.start_frame = rt.frame_number();
    r.start_clock_us = static_cast<int64_t>(rt.clock_us());
    r.start_frame_us = rt.prev_frame_us();
    r.random = game.rt.random_source().state();
    r.pointers = rt.pointers();
  }

  void tap(const InputFrame& in) {
    // After give_up() the recording stays on but takes nothing more, so that end() can still give
    // the one warning.
    if (!on || !broken.empty()) return;
    const size_t tick = r.tick_us.size();
    if (tick == 0) {
      // The play screen has laid its chart out and put itself in step by now.
      r.chart = chart_of_play(game);
      r.settings = {
          {"lead_us", game.play.lead_us},
          {"audio_offset_ms", game.timing.audio_offset_ms},
          {"input_offset_ms", game.timing.input_offset_ms},
          {"note_speed", game.view.note_speed},
          {"lefty", game.view.lefty ? 1.0 : 0.0},
      };
    } else if (tick % kCheckEvery == 0) {
      // Taken before this frame's input joins the hash, so the check shows the state at the
      // frame's start: at ticks 30, 60 and so on.
      r.checks.push_back(check_of_play(game, input));
    }
    if (tick >= kMaxReplayTicks) return give_up("it ran longer than a replay can hold");
    // An index, not a pointer: appending may move the vector's storage.
    const size_t before = r.events.size();
    if (!append_events(static_cast<uint32_t>(tick), in, r.events))
      return give_up("its input was beyond what a replay can hold");
    if (r.events.size() > kMaxReplayEvents)
      return give_up("it took more input than a replay holds");
    input.add(r.events.data() + before, r.events.data() + r.events.size());
    // Pushed last, because the number of durations stored so far is this frame's tick.
    r.tick_us.push_back(game.rt.prev_frame_us());
  }

  void give_up(const std::string& why) {
    broken = why;
    r = Replay();
  }

  void end() {
    if (!on) return;
    on = false;
    if (!broken.empty()) {
      warn("this play is not kept as a replay: " + broken);
      return;
    }
    // Added even after no frames at all, which matches checks_for(0) being 1.
    r.checks.push_back(check_of_play(game, input));
    r.song_ended = game.play.song_ended;
    r.result = result_of_play(game);
    kept(std::move(r));
    r = Replay();
  }
};

}  // namespace

void describe_song(const Game& game, Replay& r) {
  const GameGlobals& g = game.G;
  if (g.Cancion == kCancionImportada) {
    const std::string& section = g.SeccionImportada;  // "<id>.<difficulty>"
    // Without a dot the whole section becomes the id and the difficulty stays empty.
    const size_t dot = section.rfind('.');
    r.song_id = section.substr(0, dot);
    r.difficulty = dot == std::string::npos ? "" : section.substr(dot + 1);
    r.title = g.TituloImportado;
    return;
  }
  r.song = static_cast<int>(g.Cancion);
  const SongRow* row = find_song(r.song);
  r.title = row ? std::string(row->title) : "";
}

void install_recorder(Game& game, std::function<void(Replay&&)> kept,
                      std::function<void(const std::string&)> warn) {
  auto rec = std::make_shared<Recording>(game, std::move(kept), std::move(warn));
  auto entering = game.rt.entering;
  game.rt.entering = [rec, entering](const ScreenDef& s) {
    if (entering) entering(s);
    if (s.name == kPlayScreen) rec->begin();
  };
  auto tap = game.input_tap;
  game.input_tap = [rec, tap](InputFrame& in) {
    // The hook installed earlier runs first and may change the frame; the recording takes what it
    // leaves.
    if (tap) tap(in);
    rec->tap(in);
  };
  auto ended = game.play_ended;
  game.play_ended = [rec, ended] {
    if (ended) ended();
    rec->end();
  };
}

}  // namespace tf
