/*
 * Reduces a running play to numbers that can be compared, and converts its input to replay events
 * and back. append_events turns a frame's input into events, InputHash folds events into a running
 * value, and check_of_play mixes that value with the pointers' state beside separate hashes of the
 * clock and the play. input_of rebuilds a frame's input from its events. The hashes depend on
 * order, so adding, dropping or reordering a hashed value changes the results and breaks
 * comparison with checks already stored.
 */
#include "replay/play_probe.hpp"

#include <cctype>
#include <cmath>

#include "core/game.hpp"
#include "core/lanes.hpp"
#include "gameplay/notes.hpp"

namespace tf {

namespace {

// A word at a time: every check hashes every note, so this stays cheap.
class Hasher {
 public:
  // The multiply carries low bits upward and the shift brings high bits back down, so equal values
  // in another order give another hash.
  void u64(uint64_t v) {
    h ^= v;
    h *= 0x9e3779b97f4a7c15ULL;
    h ^= h >> 29;
  }
  void exact(double v) { u64(bits_of(v)); }
  // Thousandths, as the determinism test hashes its numbers.
  void real(double v) {
    const double k = v * 1000;
    // Written as a negated "less than" so that NaN lands here too. The bound stays below the
    // int64_t limit of about 9.22e18, beyond which the cast further down would be undefined.
    if (!(std::abs(k) < 9e18)) {
      u64(std::isnan(v) ? 1 : v > 0 ? 2 : 3);
      return;
    }
    // Rounds half away from zero: 0.0006 becomes 0.6 + 0.5 = 1.1 and is cut to 1, while 0.0004 and
    // -0.0004 both become 0, so the sign of a tiny value does not matter.
    u64(static_cast<uint64_t>(static_cast<int64_t>(k + (k < 0 ? -0.5 : 0.5))));
  }
  uint64_t h = 0xcbf29ce484222325ULL;
};

// XORs the four 16-bit quarters together, so the upper bits count in the short hash as well.
uint16_t fold(uint64_t h) {
  return static_cast<uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48));
}

bool is_note(int type) {
  if (type == kNotaTutorial) return true;
  for (const LaneRow& lane : kLanes) {
    if (lane.note_type == type) return true;
  }
  return false;
}

}  // namespace

uint64_t chart_of_play(Game& game) {
  Hasher h;
  // Where the notes are judged too: the input offset moves the lanes' hit areas, not the notes.
  h.real(game.play.input_units);
  for (Entity* e : game.rt.live_entities()) {
    if (!is_note(e->type())) continue;
    h.u64(static_cast<uint64_t>(e->type()));
    h.real(e->x);
    h.real(e->y);
  }
  return h.h;
}

// Carries on from the stored value, so events split over several calls hash as they would in one
// call, and an empty range changes nothing.
void InputHash::add(const ReplayEvent* first, const ReplayEvent* end) {
  Hasher h;
  h.h = h_;
  for (const ReplayEvent* e = first; e != end; ++e) {
    h.u64(e->tick);
    h.u64(static_cast<uint64_t>(e->kind));
    h.u64(static_cast<uint64_t>(e->pointer));
    h.exact(e->x);
    h.exact(e->y);
    h.u64(static_cast<uint64_t>(e->code));
    h.exact(e->age_us);
  }
  h_ = h.h;
}

ReplayCheck check_of_play(Game& game, const InputHash& input) {
  ReplayCheck c;
  Hasher clock;
  clock.u64(static_cast<uint64_t>(game.rt.clock_us()));
  // Clock, input and play get a hash apiece, so a mismatch shows which of them went apart.
  c.clock = fold(clock.h);
  Hasher in;
  in.u64(input.value());
  for (const PointerState& p : game.rt.pointers()) {
    // Three flags in bits 0 to 2: held and just pressed, but not released, gives 1 + 2 = 3.
    in.u64(static_cast<uint64_t>(p.held) | static_cast<uint64_t>(p.went_down) << 1 |
           static_cast<uint64_t>(p.went_up) << 2);
    in.exact(p.x);
    in.exact(p.y);
    in.exact(p.down_us);
    in.exact(p.up_us);
  }
  c.input = fold(in.h);

  Hasher play;
  const GameGlobals& g = game.G;
  for (const double v :
       {g.Cancion, g.Notas, g.velocidad, g.desired_fps, g.ContadorAciertos, g.Avance,
        g.AvanceAcierto, g.ValorNota, g.pause, g.shake, g.efecto, g.efecto2, g.efecto3, g.hue})
    play.real(v);
  const PlayRecord& p = game.play;
  const ScoreSheet& s = p.score;
  for (const double v : {p.shift_units, p.delay_us, p.input_units, static_cast<double>(p.hits),
                         static_cast<double>(p.timed_hits), p.error_sum_ms, p.error_square_sum_ms,
                         static_cast<double>(s.score), static_cast<double>(s.base_points),
                         static_cast<double>(s.combo), static_cast<double>(s.max_combo()),
                         static_cast<double>(s.misses)})
    play.real(v);
  for (const int n : s.grades) play.u64(static_cast<uint64_t>(n));
  const SustainTally& held = p.sustain;
  for (const double v : {static_cast<double>(held.heads_hit), static_cast<double>(held.held_to_end),
                         held.beats_held})
    play.real(v);
  for (const uint64_t w : game.rt.random_source().state()) play.u64(w);
  // What the play is made of: the notes with their judgement, and the lane buttons.
  const auto entity = [&](Entity& e) {
    play.u64(static_cast<uint64_t>(e.type()));
    play.real(e.x);
    play.real(e.y);
    play.u64(e.visible);
  };
  // The order of the types is fixed by this list, and changing it changes the hash.
  for (const int type : {static_cast<int>(kNotaTutorial), kLanes[0].note_type, kLanes[1].note_type,
                         kLanes[2].note_type}) {
    game.rt.for_each(type, [&](Entity& e) {
      entity(e);
      const JudgeFields f = judge_fields(e);
      for (const double v : {f.activo, f.entro, f.salio, f.acierto, f.presionado}) play.real(v);
    });
  }
  for (const LaneRow& lane : kLanes) game.rt.for_each(lane.judge_type, entity);
  c.play = fold(play.h);
  return c;
}

std::vector<std::pair<std::string, double>> result_of_play(const Game& game) {
  const PlayRecord& p = game.play;
  const ScoreSheet& s = p.score;
  std::vector<std::pair<std::string, double>> r = {
      {"hits", p.hits},
      {"notes", p.chart_notes},
      {"score", static_cast<double>(s.score)},
      {"max_combo", s.max_combo()},
      {"misses", s.misses},
      {"sustain_points", static_cast<double>(s.sustain_points)},
      {"sustains_held", p.sustain.held_to_end},
  };
  // The grades by name in lower case, as a replay's names are written.
  for (const GradeRow& g : kGrades) {
    std::string name = g.name;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.emplace_back(std::move(name), s.grades[static_cast<size_t>(g.grade)]);
  }
  return r;
}

bool append_events(uint32_t tick, const InputFrame& in, std::vector<ReplayEvent>& out) {
  const size_t before = out.size();
  // NaN also fails the comparison and becomes 0, which is why the checks below test an age against
  // the upper bound alone.
  const auto age = [](double a) { return a > 0 ? a : 0.0; };
  // Cuts off what this call appended and keeps the events of earlier frames.
  const auto fail = [&] {
    out.resize(before);
    return false;
  };
  for (const PointerEvent& p : in.pointers) {
    // Skipped ahead of the bounds checks, so a bad position on an ignored pointer does not reject
    // the whole frame.
    if (p.pointer < 0 || p.pointer >= kMaxPointers) continue;
    ReplayEvent e;
    e.tick = tick;
    e.kind = p.kind == PointerEvent::Kind::kDown ? ReplayEvent::Kind::kDown
             : p.kind == PointerEvent::Kind::kUp ? ReplayEvent::Kind::kUp
                                                 : ReplayEvent::Kind::kMove;
    e.pointer = p.pointer;
    e.x = p.x;
    e.y = p.y;
    e.age_us = age(p.age_us);
    // NaN would slip through the comparisons with the bound, hence the isfinite tests.
    if (!std::isfinite(e.x) || !std::isfinite(e.y) || std::abs(e.x) > kMaxReplayPosition ||
        std::abs(e.y) > kMaxReplayPosition || e.age_us > kMaxReplayAgeUs)
      return fail();
    out.push_back(e);
  }
  for (const KeyPress& k : in.keys) {
    ReplayEvent e;
    e.tick = tick;
    e.kind = ReplayEvent::Kind::kKey;
    e.code = k.code;
    e.age_us = age(k.age_us);
    if (!is_play_code(k.code) || e.age_us > kMaxReplayAgeUs) return fail();
    out.push_back(e);
  }
  // Counts pointer and key events together, without the skipped pointers; one too many refuses the
  // whole frame.
  if (out.size() - before > kMaxEventsPerTick) return fail();
  return true;
}

// Ticks are not looked at, so the range must hold one frame's events. Pointers and keys go to
// separate lists, each in its recorded order.
InputFrame input_of(const ReplayEvent* first, const ReplayEvent* end) {
  InputFrame in;
  for (const ReplayEvent* e = first; e != end; ++e) {
    if (e->kind == ReplayEvent::Kind::kKey) {
      in.keys.push_back({e->code, e->age_us});
      continue;
    }
    const PointerEvent::Kind kind = e->kind == ReplayEvent::Kind::kDown ? PointerEvent::Kind::kDown
                                    : e->kind == ReplayEvent::Kind::kUp ? PointerEvent::Kind::kUp
                                                                        : PointerEvent::Kind::kMove;
    in.pointers.push_back({kind, e->pointer, e->x, e->y, e->age_us});
  }
  return in;
}

}  // namespace tf
