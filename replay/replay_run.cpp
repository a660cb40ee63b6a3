/*
 * Builds a private game around a recording, drives it frame by frame and keeps the first departure
 * from what was recorded. The constructor picks how the song starts, applies the recorded settings
 * and hooks entering(), tap() and play_ended() into the game. step() then feeds one recorded frame
 * at a time, and the hooks fire while that frame runs, so they see tick_ before step() moves it
 * on. verify_replay() runs a whole recording with no platform, and verdict_json() prints what it
 * found.
 */
#include "replay/replay_run.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/game.hpp"
#include "core/json.hpp"
#include "replay/build_id.hpp"
#include "replay/replay_platform.hpp"
#include "songs/catalogue.hpp"
#include "songs/imported_start.hpp"
#include "songs/song_start.hpp"

namespace tf {

namespace {

constexpr const char* kPlayScreen = "room3";
// No sound device is heard later than this after its frame.
constexpr double kMaxLeadUs = 2e6;

std::string hex(uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llx", digits, static_cast<unsigned long long>(v));
  return buf;
}

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::optional<double> figure(const std::vector<std::pair<std::string, double>>& result,
                             const std::string& name) {
  for (const auto& [n, v] : result) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// Results are compared as the determinism test compares numbers, to thousandths.
bool same_figure(double a, double b) {
  // Each side is rounded on its own: 1.2341 and 1.2344 both become 1234 and match, while 1.2344
  // and 1.2346 become 1234 and 1235 and differ.
  return std::llround(a * 1000) == std::llround(b * 1000);
}

}  // namespace

ReplayRun::ReplayRun(Replay replay, const ReplaySetup& setup, Platform* base, int64_t wait_us)
    : replay_(std::move(replay)) {
  // The platform needs the lead before the settings are walked, so it is clamped here silently;
  // the loop below records the difference when it was out of range. A replay without the setting
  // gets 0.
  const int64_t lead = static_cast<int64_t>(
      std::llround(std::clamp(replay_.setting("lead_us").value_or(0), 0.0, kMaxLeadUs)));
  platform_ = std::make_unique<ReplayPlatform>(base, lead, wait_us);
  GameOptions options;
  options.assets_dir = setup.assets_dir;
  options.keep_replays = false;
  game_ = std::make_unique<Game>(*platform_, options, setup.trace);
  if (setup.assemble) setup.assemble(*game_);
  if (!start_song(setup)) return;

  // The settings that change a play, as the play had them; one no game could have had (beyond
  // what the settings allow) is held at its bound, and a difference.
  const auto bounded = [this](const std::string& name, double v, double lo, double hi) {
    // A lead_us of 3000000 comes back as 2000000, with a difference that says beyond 0 to 2000000.
    // It names the replay's start frame, where differ() would take the game's own frame number,
    // and the game has not run yet.
    if (v >= lo && v <= hi) return v;
    if (!difference_)
      difference_ = ReplayDifference{"setting." + name, replay_.start_frame, 0, number(v),
                                     "beyond " + number(lo) + " to " + number(hi)};
    return std::clamp(v, lo, hi);
  };
  for (const auto& [name, v] : replay_.settings) {
    if (name == "lead_us") {
      // The platform's: the run's audio reports it.
      bounded(name, v, 0, kMaxLeadUs);
    } else if (name == "audio_offset_ms") {
      game_->timing.audio_offset_ms = bounded(name, v, -kMaxOffsetMs, kMaxOffsetMs);
    } else if (name == "input_offset_ms") {
      game_->timing.input_offset_ms = bounded(name, v, -kMaxOffsetMs, kMaxOffsetMs);
    } else if (name == "note_speed") {
      game_->settings.note_speed = bounded(name, v, kMinNoteSpeed, kMaxNoteSpeed);
    } else if (name == "lefty") {
      game_->settings.lefty = bounded(name, v, 0, 1) != 0;
    } else if (!difference_) {
      difference_ = ReplayDifference{"setting." + name, replay_.start_frame, 0, number(v),
                                     "unknown to this build"};
    }
  }
  // The hooks hold this, so the run must stay at one address; the header deletes its copying. They
  // are set before start() so that they are in place when the game begins.
  game_->rt.entering = [this](const ScreenDef& s) {
    if (s.name == kPlayScreen) entering();
  };
  game_->input_tap = [this](InputFrame& in) { tap(in); };
  game_->play_ended = [this] { play_ended(); };
  game_->start();
}

// Defined here, where Game and ReplayPlatform are complete types, as unique_ptr needs to delete
// them. Members go in reverse order, so the game is destroyed before the platform it was given.
ReplayRun::~ReplayRun() = default;

bool ReplayRun::left() const {
  return platform_->left();
}
bool ReplayRun::closed() const {
  return platform_->closed();
}

// Nothing is started yet: the choice is stored in start_, which step() calls in the entry frame.
// An empty song_id means a catalogue song, found by number; otherwise the id must be in the given
// library with a playable part of the recorded difficulty. A failure fills why_, which is what
// can_start() reads.
bool ReplayRun::start_song(const ReplaySetup& setup) {
  Game& g = *game_;
  if (replay_.song_id.empty()) {
    const SongRow* row = find_song(replay_.song);
    if (!row) {
      why_ = "no song " + std::to_string(replay_.song) + " in this build's catalogue";
      return false;
    }
    start_ = [&g, row] { IniciarCancion(g, *row); };
    return true;
  }
  const std::optional<Difficulty> d = difficulty_from_name(replay_.difficulty);
  const SongInfo* song = setup.songs ? setup.songs->find(replay_.song_id) : nullptr;
  if (!song || !d) {
    why_ = "the song " + replay_.song_id +
           (replay_.title.empty() ? "" : " (" + replay_.title + ")") +
           " is not among the songs here";
    return false;
  }
  if (!song->playable || !song->has(*d)) {
    why_ = "the song " + replay_.song_id + " has no playable " + replay_.difficulty + " part here";
    return false;
  }
  g.songs = *setup.songs;
  const int index = setup.songs->index_of(*song);
  start_ = [&g, index, d] {
    std::string why;
    IniciarCancionImportada(g, g.songs.songs()[static_cast<size_t>(index)], *d, &why);
  };
  return true;
}

void ReplayRun::differ(std::string what, std::string recorded, std::string resimulated,
                       uint64_t since) {
  // Only the first difference is kept, so the order in which callers compare decides what is
  // reported.
  if (difference_) return;
  difference_ = ReplayDifference{std::move(what), game_->rt.frame_number(), since,
                                 std::move(recorded), std::move(resimulated)};
}

void ReplayRun::entering() {
  if (entered_) return;  // the play is over by then (a restart enters the screen again)
  entered_ = true;
  // The state the play started from: what the game before it had left.
  Runtime& rt = game_->rt;
  // Set at the entry and not before start_(), since random numbers drawn on the way here would
  // otherwise have moved the source on.
  rt.random_source().set_state(replay_.random);
  rt.set_pointers(replay_.pointers);
  last_check_frame_ = rt.frame_number();
  if (rt.frame_number() != replay_.start_frame ||
      static_cast<int64_t>(rt.clock_us()) != replay_.start_clock_us)
    differ("start", std::to_string(replay_.start_frame), std::to_string(rt.frame_number()));
}

void ReplayRun::tap(const InputFrame& in) {
  if (!entered_ || ended_ || tick_ < 0) return;
  const auto t = static_cast<size_t>(tick_);
  if (t == 0) {
    const uint64_t chart = chart_of_play(*game_);
    if (chart != replay_.chart) differ("chart", hex(replay_.chart, 16), hex(chart, 16));
  } else if (t % kCheckEvery == 0) {
    // Check k belongs to tick (k + 1) * kCheckEvery, so tick 2 * kCheckEvery is compared with
    // checks[1]. It is taken before this tick's events join the hash and so covers only the input
    // of earlier ticks. Of clock, input and play, the first that differs is the one named.
    const size_t k = t / kCheckEvery - 1;
    const ReplayCheck now = check_of_play(*game_, input_);
    if (k < replay_.checks.size()) {
      const ReplayCheck& was = replay_.checks[k];
      const uint64_t frame = game_->rt.frame_number();
      if (was.clock != now.clock) {
        differ("clock", hex(was.clock, 4), hex(now.clock, 4), last_check_frame_);
      } else if (was.input != now.input) {
        differ("input", hex(was.input, 4), hex(now.input, 4), last_check_frame_);
      } else if (was.play != now.play) {
        differ("play", hex(was.play, 4), hex(now.play, 4), last_check_frame_);
      }
      last_check_frame_ = frame;
    }
  }
  // The hash is built from the input that reaches the game here, not from replay_.events, so it
  // also shows when the feeding itself went differently.
  std::vector<ReplayEvent> events;
  append_events(static_cast<uint32_t>(t), in, events);
  input_.add(events.data(), events.data() + events.size());
}

void ReplayRun::play_ended() {
  if (!entered_ || ended_) return;
  ended_ = true;
  const size_t ticks = replay_.tick_us.size();
  // The hook fires inside the last frame, before step() adds one to tick_: with 300 durations a
  // play that ends on time has tick_ at 299, hence the + 1.
  if (tick_ < 0 || static_cast<size_t>(tick_) + 1 != ticks) {
    differ("end", "frame " + std::to_string(replay_.start_frame + ticks),
           "frame " + std::to_string(game_->rt.frame_number()));
  }
  const ReplayCheck now = check_of_play(*game_, input_);
  if (!replay_.checks.empty()) {
    const ReplayCheck& was = replay_.checks.back();
    if (was.clock != now.clock) {
      differ("clock", hex(was.clock, 4), hex(now.clock, 4), last_check_frame_);
    } else if (was.input != now.input) {
      differ("input", hex(was.input, 4), hex(now.input, 4), last_check_frame_);
    } else if (was.play != now.play) {
      differ("play", hex(was.play, 4), hex(now.play, 4), last_check_frame_);
    }
  }
  result_ = result_of_play(*game_);
  // Both lists are walked: a figure recorded but not produced is caught here, one produced but not
  // recorded in the loop below.
  for (const auto& [name, was] : replay_.result) {
    const std::optional<double> now = figure(result_, name);
    if (!now) {
      differ("result." + name, number(was), "none");
    } else if (!same_figure(was, *now)) {
      differ("result." + name, number(was), number(*now));
    }
  }
  for (const auto& [name, now] : result_) {
    if (!replay_.result_value(name)) differ("result." + name, "none", number(now));
  }
}

StepResult ReplayRun::step() {
  if (over_ || !can_start()) {
    over_ = true;
    return StepResult::kEnded;
  }
  Game& g = *game_;
  if (g.rt.change_held()) {
    // The play screen's entry waits for its recordings (the browser): no frame of the play.
    const StepResult r = step_frame(g);
    if (left() || closed() || r == StepResult::kClosed) over_ = true;
    return r == StepResult::kClosed ? r : over_ ? StepResult::kEnded : r;
  }
  const size_t ticks = replay_.tick_us.size();
  StepResult r = StepResult::kRan;
  // The clock is set one frame early so that the entry frame lands on the recorded start, which
  // entering() checks. For start frame 500 at 10000000 us with a frame of 16667 us, the game
  // resumes at frame 499 and 9983333 us.
  if (tick_ < 0) {
    // The frame the play screen was entered in: the song's start, then the entry.
    if (replay_.start_frame > 1)
      g.rt.resume_at(replay_.start_frame - 1, replay_.start_clock_us - replay_.start_frame_us);
    start_();
    platform_->set_frame(replay_.start_frame_us, {});
    r = step_frame(g);
    tick_ = 0;
    if (!entered_ && !g.rt.change_held()) {
      differ("song", "started", "not started");
      over_ = true;
    }
  } else {
    const auto t = static_cast<size_t>(tick_);
    // Done before the last frame runs, so that is_playing() already answers false inside it.
    if (t + 1 == ticks && replay_.song_ended) platform_->replay_audio().end_song();
    // Takes the run of events stamped with this tick. They must lie in tick order, as the scan
    // stops at the first with another tick: with ticks 4, 4 and 7, tick 4 gets two events and
    // ticks 5 and 6 get none.
    size_t end = next_event_;
    while (end < replay_.events.size() && replay_.events[end].tick == t) ++end;
    platform_->set_frame(replay_.tick_us[t], input_of(replay_.events.data() + next_event_,
                                                      replay_.events.data() + end));
    last_event_ = next_event_;
    next_event_ = end;
    r = step_frame(g);
    ++tick_;
  }
  const auto done = static_cast<size_t>(tick_);
  if (ended_) {
    over_ = true;
  } else if (done == ticks) {
    if (!ended_) {
      differ("end", "frame " + std::to_string(replay_.start_frame + ticks), "goes on after it");
    }
    over_ = true;
  }
  if (left() || closed() || r == StepResult::kEnded) over_ = true;
  if (r == StepResult::kClosed) return r;
  return over_ ? StepResult::kEnded : r;
}

void ReplayRun::run_all() {
  while (!over_) step();
}

void ReplayRun::leave() {
  // Set first, so step() takes no more recorded frames. A held change is called off, as there is
  // no play to leave yet; otherwise the back key goes in through set_frame() like recorded input,
  // and tick_ stays as it is.
  over_ = true;
  Game& g = *game_;
  if (g.rt.change_held()) {
    g.rt.call_off_held_change();
    return;
  }
  if (!entered_ || ended_) return;
  InputFrame back;
  back.keys.push_back(kKeyBack);
  platform_->set_frame(next_frame_us(), std::move(back));
  step_frame(g);
}

int64_t ReplayRun::next_frame_us() const {
  // Past the last duration the final one is repeated, so leave() has a time for its extra frame;
  // 33333 us stands in when the recording has none to give.
  if (tick_ < 0) return replay_.start_frame_us > 0 ? replay_.start_frame_us : 33333;
  const auto t = static_cast<size_t>(tick_);
  if (t < replay_.tick_us.size()) return replay_.tick_us[t];
  return replay_.tick_us.empty() ? 33333 : replay_.tick_us.back();
}

ReplayVerdict verify_replay(const Replay& replay, const ReplaySetup& setup) {
  ReplayVerdict v;
  // Another build does not stop the run; it only rules out verified(), and the difference and
  // result are still filled in.
  v.same_build = replay.build == build_id();
  ReplayRun run(replay, setup);
  if (!run.can_start()) {
    v.cannot = run.why();
    return v;
  }
  run.run_all();
  v.difference = run.difference();
  v.resimulated = run.result();
  return v;
}

std::string verdict_json(const Replay& replay, const ReplayVerdict& v) {
  Json j;
  j.begin_object();
  j.field("verified", v.verified());
  if (!v.same_build)
    j.field("why", std::string("recorded by another build (") + replay.build + "; this is " +
                       build_id() + ")");
  if (!v.cannot.empty()) j.field("why", "cannot run it here: " + v.cannot);
  if (v.difference) {
    const ReplayDifference& d = *v.difference;
    j.key("difference").begin_object();
    j.field("what", d.what).field("frame", static_cast<double>(d.frame));
    if (d.since) j.field("since_frame", static_cast<double>(d.since));
    j.field("recorded", d.recorded).field("resimulated", d.resimulated);
    j.end_object();
  }
  if (replay.song_id.empty()) {
    j.field("song", replay.song);
  } else {
    j.field("song", replay.song_id).field("difficulty", replay.difficulty);
  }
  j.field("title", replay.title);
  j.field("build", replay.build);
  // The entry frame's own time is not in tick_us and so not in the sum: 300 ticks of 20000 us
  // print as 6 seconds.
  double us = 0;
  for (const int64_t t : replay.tick_us) us += static_cast<double>(t);
  j.field("frames", replay.tick_us.size()).field("seconds", us / 1e6);
  j.field("end", replay.song_ended ? "song" : "left");
  j.key("result").begin_object();
  for (const auto& [name, value] : replay.result) j.field(name, value);
  j.end_object();
  if (v.cannot.empty()) {
    j.key("resimulated").begin_object();
    for (const auto& [name, value] : v.resimulated) j.field(name, value);
    j.end_object();
  }
  j.end_object();
  return j.str();
}

}  // namespace tf
