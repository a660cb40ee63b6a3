// A whole play judged note by note, for the tests of what a play marks missed and what shakes:
// either untapped (the tutorial's halting note apart, which is tapped), or by a player who taps
// every note in the frame nearest its arrival (or nearest a time before it), perhaps letting
// every tenth pass. Each note is followed by its entity from the first frame of the play (every
// note exists from then on) to its hit or its miss.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/lanes.hpp"
#include "core/random.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {

// Frames whose boundaries land within half a percent of a frame of their slot on the game's
// clock, as a display-paced loop's do: each frame lasts within 1 % of the nominal length, and the
// jitter does not add up over the song.
inline std::vector<int64_t> jittered_frames(double fps, size_t n, uint64_t seed) {
  Random r(seed);
  const double nominal = 1000000.0 / fps;
  std::vector<int64_t> out;
  int64_t last_edge = 0;
  for (size_t k = 1; k <= n; ++k) {
    const auto edge = static_cast<int64_t>(
        std::llround(static_cast<double>(k) * nominal + r.uniform(-0.005, 0.005) * nominal));
    out.push_back(edge - last_edge);
    last_edge = edge;
  }
  return out;
}

struct JudgedPlay {
  int notes = 0;              // lane notes of the chart (the tutorial's halting note apart)
  int missed = 0;             // of them, marked missed
  int miss_events = 0;        // the trace's
  int silenced_misses = 0;    // miss events the trace shows just after the lead's gain set to 0
  int unsilenced_frames = 0;  // frames with a new miss after which the lead was audible
  int hits = 0;
  int skipped = 0;         // notes the player let pass on purpose
  int skipped_missed = 0;  // of them, marked missed
  int max_combo = 0;
  int64_t score = 0;
  int shakes = 0;
  bool ended = false;  // the play reached the results screen
};

struct PlayStyle {
  bool taps = false;        // else nobody taps, but for the tutorial's halt
  bool skip_tenth = false;  // let every tenth note pass
  double early_ms = 0;      // tap nearest this long before each note's arrival (or, for more
                            // than the window, in the first frame that finds it inside)
};

namespace judged_detail {

inline bool still_judged(Entity& n) {
  return judge_fields(n).activo == 1;
}

// Every note of the play by lane, in the order they come to the line, each followed to its hit
// (its removal while still judged) or its miss. Only the notes near the buttons are looked at in
// a frame: those before them are settled, those after them far up the neck.
struct Tracker final : RuntimeObserver {
  struct Note {
    Entity* e;
    uint64_t serial;
    bool settled = false, missed = false, skip = false;
  };
  std::array<std::vector<Note>, 3> lanes;
  std::array<size_t, 3> first{};               // per lane, the first note not settled
  std::unordered_map<uint64_t, bool> removed;  // by note: whether it was missed then
  bool started = false;

  void on_remove(const Entity& e) override {
    if (e.type() == kNota || e.type() == kNota2 || e.type() == kNota3)
      removed[e.serial()] = judge_fields(const_cast<Entity&>(e)).activo != 1;
  }
  void start(Runtime& rt) {
    for (size_t l = 0; l < 3; ++l) {
      rt.for_each(kLanes[l].note_type, [&](Entity& e) { lanes[l].push_back({&e, e.serial()}); });
      std::sort(lanes[l].begin(), lanes[l].end(),
                [](const Note& a, const Note& b) { return a.e->y > b.e->y; });
    }
    started = true;
  }
  // Calls f(note) for each note of the lane not settled and still on the screen, from the first
  // on, until one lies further up than y (which the later ones do too).
  template <typename F>
  void near(size_t lane, double up_to_y, F&& f) {
    for (size_t k = first[lane]; k < lanes[lane].size(); ++k) {
      Note& n = lanes[lane][k];
      if (n.settled || removed.count(n.serial)) continue;
      if (n.e->y < up_to_y) break;
      f(n);
    }
  }
  // Settles what this frame hit or missed; true when a note was missed in it.
  bool settle() {
    bool missed_now = false;
    for (size_t l = 0; l < 3; ++l) {
      for (size_t k = first[l]; k < lanes[l].size(); ++k) {
        Note& n = lanes[l][k];
        if (n.settled) continue;
        const auto gone = removed.find(n.serial);
        if (gone != removed.end()) {
          n.settled = true;
          n.missed = gone->second;
          missed_now = missed_now || gone->second;
          continue;
        }
        if (n.e->y < play::kWindowStart - 100) break;
        if (!still_judged(*n.e)) {
          n.settled = n.missed = missed_now = true;
        }
      }
      while (first[l] < lanes[l].size() && lanes[l][first[l]].settled) ++first[l];
    }
    return missed_now;
  }
};

// The player: taps a lane in the frame whose motion brings one of its notes nearest the hit line
// (as the bot does) or nearest the style's time before it, never for a note it skips; a note it
// skips can still go with a tap for a note close behind or ahead of it, so the notes skipped are
// only those far enough from their lane's neighbours to be let pass alone.
struct Player {
  PlayStyle style;
  std::array<bool, 3> held{};
};

inline void install_player(Game& game, std::shared_ptr<Player> player,
                           std::shared_ptr<Tracker> notes) {
  Game* g = &game;
  game.extra_input = [g, player, notes](InputFrame& in) {
    Runtime& rt = g->rt;
    for (int lane = 0; lane < 3; ++lane) {
      if (!player->held[lane]) continue;
      const PointerState& p = rt.pointer(lane);
      in.pointers.push_back({PointerEvent::Kind::kUp, lane, p.x, p.y});
      player->held[lane] = false;
    }
    if (g->G.Room != "Juego") return;
    const double step = g->G.pause == 0 ? g->G.velocidad * g->G.desired_fps / 1e6 *
                                              static_cast<double>(rt.prev_frame_us())
                                        : 0;
    for (size_t lane = 0; lane < 3; ++lane) {
      Entity* judge = rt.first(kLanes[lane].judge_type);
      if (!judge) continue;
      const Rect w = rt.world_shape(*judge, 0, -play::kWindowShift);
      bool tap = lane == 0 && g->G.pause == 1 && rt.overlaps_type(*judge, 0, 0, kNotaTutorial);
      if (player->style.taps && notes->started) {
        notes->near(lane, play::kWindowStart - 2 * step - 100, [&](Tracker::Note& n) {
          if (tap || n.skip || !still_judged(*n.e)) return;
          // Inside the window and over the button once this frame's motion is done.
          const Rect s = rt.world_shape(*n.e, 0, step);
          if (s.y2 <= w.y1 || s.y1 >= w.y2 || s.y2 <= play::kButtonY - 67) return;
          const double target = play::kButtonY - player->style.early_ms * g->play.units_per_ms;
          tap = n.e->y + step - g->play.input_units >= target - step / 2 || s.y1 + step >= w.y2;
        });
      }
      if (!tap) continue;
      const Rect r = rt.world_shape(*judge);
      in.pointers.push_back({PointerEvent::Kind::kDown, static_cast<int>(lane), (r.x1 + r.x2) / 2,
                             (r.y1 + r.y2) / 2});
      player->held[lane] = true;
    }
  };
}

// Every tenth note in the order of arrival, or, where that one cannot be let pass on its own, the
// latest since the last one let pass that can. Copies of a note (one lane, one time) go together,
// as one tap takes them all; a note can be let pass on its own when no tap for another note of its
// lane takes it too (none within reach of one tap). The notes of a chord come together: those hit
// of a chord with a note let pass begin the next combo.
inline std::set<uint64_t> every_tenth(Runtime& rt) {
  struct Unit {
    double y;
    int type;
    std::vector<uint64_t> serials;
  };
  std::map<std::pair<int, double>, Unit> by_place;
  // The tutorial's halting note counts in the combo, and is always tapped.
  for (const int type : {int{kNota}, int{kNota2}, int{kNota3}, int{kNotaTutorial}}) {
    rt.for_each(type, [&](Entity& e) {
      Unit& u = by_place[{type, e.y}];
      u.y = e.y;
      u.type = type;
      u.serials.push_back(e.serial());
    });
  }
  std::map<int, std::vector<double>> by_type;
  // The moments notes come to the line, in order: each with its notes by lane.
  std::map<double, std::vector<Unit>, std::greater<>> moments;
  for (auto& [place, u] : by_place) {
    by_type[u.type].push_back(u.y);
    moments[u.y].push_back(std::move(u));
  }
  for (auto& [type, ys] : by_type) std::sort(ys.begin(), ys.end());
  // A tap takes every note of its lane in the window, which reaches 77 units before the line and
  // 67 after it; a step of up to 24 units on either side.
  constexpr double kReach = 90;
  auto alone = [&](const Unit& n) {
    const std::vector<double>& ys = by_type[n.type];
    auto it = std::lower_bound(ys.begin(), ys.end(), n.y);
    const bool ahead_clear = std::next(it) == ys.end() || *std::next(it) - n.y >= kReach;
    const bool behind_clear = it == ys.begin() || n.y - *std::prev(it) >= kReach;
    return ahead_clear && behind_clear;
  };
  struct Moment {
    size_t notes = 0;
    const Unit* alone = nullptr;  // a lane's notes that can be let pass on their own
  };
  std::vector<Moment> order;
  for (const auto& [y, units] : moments) {
    Moment m;
    for (const Unit& u : units) {
      m.notes += u.serials.size();
      if (!m.alone && u.type != kNotaTutorial && alone(u)) m.alone = &u;
    }
    order.push_back(m);
  }
  std::set<uint64_t> skip;
  size_t since = 0;  // notes hit in a row so far
  constexpr size_t kNone = SIZE_MAX;
  size_t candidate = kNone;  // the latest moment since the last one let pass with a note that can
  for (size_t i = 0; i < order.size(); ++i) {
    const Moment& m = order[i];
    if (since + m.notes < 10) {
      since += m.notes;
      if (m.alone) candidate = i;
      continue;
    }
    const size_t at = m.alone ? i : candidate;
    if (at == kNone) {
      since += m.notes;  // no note since the last one let pass can be let pass alone
      continue;
    }
    const Unit& u = *order[at].alone;
    skip.insert(u.serials.begin(), u.serials.end());
    // The run ends before that moment; its other notes and those after it begin the next.
    since = order[at].notes - u.serials.size();
    for (size_t k = at + 1; k <= i; ++k) since += order[k].notes;
    candidate = kNone;
  }
  return skip;
}

}  // namespace judged_detail

// Plays the song that start() begins (on the first frame) to its end in the given style. The
// guitar is made audible before every frame, as a hit would: each miss must silence it. A game
// the caller made already must have been made with its trace on (enable_trace first). The trace
// keeps the game's own events (hits, misses, shakes, the mixer); the runtime's creations and
// removals go to the note tracker instead.
inline JudgedPlay judged_play(TestGame& tg, const std::function<void(Game&)>& start,
                              PlayStyle style, int max_frames = 40000) {
  if (!tg.game) {
    tg.enable_trace();
    tg.make();
  }
  Game& game = *tg.game;
  game.before_first_frame = [&game, start] { start(game); };
  auto player = std::make_shared<judged_detail::Player>();
  auto notes = std::make_shared<judged_detail::Tracker>();
  tg.rt().set_observer(notes.get());
  judged_detail::install_player(game, player, notes);
  tg.start();
  JudgedPlay out;
  for (int f = 0; f < max_frames && !tg.rt().ended(); ++f) {
    if (game.G.Guitarras) tg.audio().set_gain(*game.G.Guitarras, 1);
    tg.frame();
    if (tg.rt().screen().name != "room3") {
      if (notes->started) break;
      continue;
    }
    if (!notes->started) {
      notes->start(tg.rt());
      player->style = style;
      if (style.skip_tenth) {
        const std::set<uint64_t> skip = judged_detail::every_tenth(tg.rt());
        for (auto& lane : notes->lanes)
          for (auto& n : lane) n.skip = skip.count(n.serial) > 0;
      }
      continue;
    }
    const bool missed_now = notes->settle();
    const auto* guitar = game.G.Guitarras ? tg.audio().find(*game.G.Guitarras) : nullptr;
    if (missed_now && (!guitar || guitar->gain != 0)) ++out.unsilenced_frames;
  }
  tg.rt().set_observer(nullptr);
  out.ended = tg.rt().screen().name == "RoomResumen";
  for (const auto& lane : notes->lanes) {
    for (const auto& n : lane) {
      // A note left when the play ended (the screen change removes it) was neither.
      const bool missed = n.settled ? n.missed : false;
      ++out.notes;
      out.missed += missed;
      if (n.skip) {
        ++out.skipped;
        out.skipped_missed += missed;
      }
    }
  }
  // Every miss event right after the lead's gain went to 0 in the same frame.
  const std::vector<std::string> lines = tg.trace_lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    out.shakes += lines[i].find("\"event\":\"shake\"") != std::string::npos;
    if (lines[i].find("\"event\":\"miss\"") == std::string::npos) continue;
    ++out.miss_events;
    if (i > 0 && lines[i - 1].find("\"event\":\"audio.gain\"") != std::string::npos &&
        lines[i - 1].find("\"gain\":0}") != std::string::npos)
      ++out.silenced_misses;
  }
  out.hits = game.play.hits;
  out.max_combo = game.play.score.max_combo();
  out.score = game.play.score.score;
  return out;
}

}  // namespace tf::test
