// Entities of a drifting type sleep far from everything they touch, and the runtime moves them
// to the very bits their step handlers would: two runs of one scene, one with sleep and one
// without, agree in every entity's place and every handler call, frame by frame, through
// drifts that round by each one's last bit, leave a binade, stand still, jump far or come as no
// number; through handlers that look at them in the middle of the step stage, shapes that come
// up the neck among them, a type shown, and a screen changed in the middle of the step stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/random.hpp"
#include "core/runtime.hpp"
#include "platform/headless/headless_renderer.hpp"

namespace tf {
namespace {

constexpr int kDrifter = 1, kZone = 2, kWatcher = 3, kLateWatcher = 4, kStill = 5;

struct World {
  std::vector<std::string> log;
  double drift = 0;
  uint64_t middle = 0;  // the watcher created among the drifters
  // What a watcher does in its step and its end step this frame, and a drifter meeting a zone.
  std::function<void(Runtime&, Entity&)> watch, at_end, on_meet;
};
World* g_world = nullptr;

std::string bits(double v) {
  std::ostringstream o;
  o << std::hexfloat << v;
  return o.str();
}

// Beyond this y a drifter's step does more than drift: it shows itself.
constexpr double kBusyFrom = -30000;

class Drifter : public Entity {
 public:
  void step() override {
    y += g_world->drift;
    if (y > kBusyFrom) visible = true;
  }
  void overlap(Entity& o) override {
    g_world->log.push_back(std::to_string(serial()) + " meets " + std::to_string(o.serial()));
    if (g_world->on_meet) g_world->on_meet(rt(), *this);
  }
  void draw() override { g_world->log.push_back("draw " + std::to_string(serial())); }
  void screen_end() override { g_world->log.push_back("end " + bits(y)); }
};

class Zone : public Entity {
 public:
  void overlap(Entity& o) override {
    g_world->log.push_back("zone " + std::to_string(serial()) + " " + std::to_string(o.serial()));
  }
};

class Watcher : public Entity {
 public:
  void step() override {
    if (g_world->watch) g_world->watch(rt(), *this);
  }
  void end_step() override {
    if (g_world->at_end) g_world->at_end(rt(), *this);
  }
};

struct Scene {
  explicit Scene(bool sleep) {
    const auto add = [&](int id, const char* name, bool shape, std::vector<int> overlaps,
                         std::function<std::unique_ptr<Entity>()> make, unsigned handlers) {
      TypeInfo t;
      t.id = id;
      t.name = name;
      t.has_shape = shape;
      t.shape = {-10, -10, 10, 10};
      t.overlap_types = std::move(overlaps);
      t.make = std::move(make);
      t.handlers = handlers;
      if (id == kDrifter) {
        t.visible = false;
        t.drift = [] { return g_world->drift; };
        t.busy_from = [] { return kBusyFrom; };
      }
      if (id == kZone) t.shape = {-300, -400, 300, 400};
      rt.register_type(std::move(t));
    };
    add(
        kWatcher, "Watcher", false, {}, [] { return std::make_unique<Watcher>(); },
        kHandlesStep | kHandlesEndStep);
    add(
        kDrifter, "Drifter", true, {kZone}, [] { return std::make_unique<Drifter>(); },
        kHandlesStep | kHandlesDraw);
    add(
        kZone, "Zone", true, {kDrifter}, [] { return std::make_unique<Zone>(); }, 0);
    add(
        kLateWatcher, "LateWatcher", false, {}, [] { return std::make_unique<Watcher>(); },
        kHandlesStep);
    add(
        kStill, "Still", false, {}, [] { return std::make_unique<Entity>(); }, 0);
    rt.add_screen({"play", 30, {}, nullptr});
    rt.add_screen({"other", 30, {{kStill, 0, 0}}, nullptr});
    rt.set_sleep(sleep);
  }
  // Every entity's place, and what the handlers did.
  std::string state() {
    std::string out;
    rt.peek([&](const Entity& e, double y) {
      out += std::to_string(e.serial()) + " " + e.info().name + " " + bits(e.x) + " " + bits(y) +
             (e.visible ? " shown" : "") + "\n";
    });
    return out;
  }
  HeadlessRenderer renderer;
  Runtime rt{renderer};
};

// The drift of frame f: mostly a step of a few units with odd low bits, sometimes one that falls
// on a half unit of a binade where entities sleep, none, a long one, or nonsense.
double drift_of(Random& r, int f) {
  const double u12 = std::ldexp(1.0, 12 - 52);  // a unit of the binade |y| in [4096, 8192)
  // Frame 2 takes the one put at -4096 - 24 to just below 4096, where units are half as long.
  if (f == 1) return 0;
  if (f == 2) return 24 + 0.3 * u12;
  // Frames 13 and 14 take the one put at -8190 at frame 12 away, over 8192: there the units are
  // twice as long, so the second step rounds.
  if (f == 12) return 0;
  if (f == 14) return -(7.25 + 3 * u12);
  // Frame 21 takes the one put at -9005 at frame 20 over -9000.
  if (f == 20) return 0;
  if (f == 21) return 10;
  if (f == 350) return 1e300;  // far beyond any binade
  switch (f % 23) {
    case 3:
      return 24 + u12 / 2;  // a half unit there: rounds by each one's last bit
    case 5:
      return std::ldexp(1.0, 15) + 3;  // as long as whole binades
    case 7:
      return 0;  // standing still
    case 11:
      return 0.1;
    case 13:
      return f % 2 ? -7.5 : 17.25;  // away from the player, then back
    default:
      if (f == 355) return std::numeric_limits<double>::quiet_NaN();
      return r.uniform(10, 30);
  }
}

void run_scene(uint64_t seed, const std::function<void(Scene&, int)>& each_frame,
               std::vector<std::string>& states, std::vector<std::string>& logs, bool sleep,
               size_t* slept = nullptr) {
  World world;
  g_world = &world;
  Scene s(sleep);
  Random r(seed);
  s.rt.start();
  s.rt.create(kWatcher, 0, 0);  // looks before the drifters' turns
  for (int i = 0; i < 400; ++i) {
    // From far up the neck to near it, some at one place, some exact powers of two.
    double y = -std::floor(r.uniform(0, 3.0e6));
    if (i % 37 == 0) y = -std::ldexp(1.0, 10 + i % 11);
    if (i % 41 == 0) y = -5000;
    s.rt.create(kDrifter, 240, y);
    if (i == 200) world.middle = s.rt.create(kWatcher, 0, 0)->serial();
  }
  // And no place at all.
  s.rt.create(kDrifter, 240, -std::numeric_limits<double>::infinity());
  s.rt.create(kDrifter, 240, std::numeric_limits<double>::quiet_NaN());
  s.rt.create(kZone, 240, 700);
  s.rt.create(kLateWatcher, 0, 0);  // looks after them
  Random drift_r(seed + 1);
  size_t most = 0;  // frames that ended with many asleep
  for (int f = 0; f < 360; ++f) {
    world.drift = drift_of(drift_r, f);
    world.watch = nullptr;
    world.at_end = nullptr;
    world.on_meet = nullptr;
    if (f == 1) s.rt.create(kDrifter, 240, -4096 - 24);
    if (f == 12) s.rt.create(kDrifter, 240, -8190);
    each_frame(s, f);
    s.rt.frame(33333, {});
    most += s.rt.sleeping(kDrifter) >= 100 ? 1 : 0;
    states.push_back(s.state());
    logs.insert(logs.end(), world.log.begin(), world.log.end());
    world.log.clear();
  }
  if (slept) *slept = most;
  g_world = nullptr;
}

void expect_same(uint64_t seed, const std::function<void(Scene&, int)>& each_frame) {
  std::vector<std::string> states_on, logs_on, states_off, logs_off;
  size_t slept = 0;
  run_scene(seed, each_frame, states_on, logs_on, true, &slept);
  run_scene(seed, each_frame, states_off, logs_off, false);
  EXPECT_GT(slept, 200u) << "the run with sleep should have had sleepers in most frames";
  ASSERT_EQ(states_on.size(), states_off.size());
  for (size_t f = 0; f < states_on.size(); ++f) {
    ASSERT_EQ(states_on[f], states_off[f]) << "frame " << f;
  }
  EXPECT_EQ(logs_on, logs_off);
}

TEST(Sleep, SleepersMoveToTheBitsTheirHandlersWouldGive) {
  for (uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    expect_same(seed, [](Scene&, int) {});
  }
}

TEST(Sleep, HandlersLookingAtThemInTheStepStageSeeThemWhereTheirTurnLeftThem) {
  expect_same(4, [](Scene& scene, int f) {
    if (f == 20) {
      // One just short of the range looked in, with a watcher whose turn comes after it.
      scene.rt.create(kDrifter, 240, -9005);
      scene.rt.create(kLateWatcher, 0, 0);
    }
    g_world->watch = [f](Runtime& rt, Entity& me) {
      std::string seen = me.info().name + " sees";
      if (f % 3 == 0) {
        rt.for_each_near(kDrifter, -9000, -3000, [&](Entity& e) { seen += " " + bits(e.y); });
      } else if (f % 3 == 1) {
        if (Entity* e = rt.first(kDrifter)) seen += " " + bits(e->y);
      } else if (f % 30 == 2) {
        rt.for_each(kDrifter, [&](Entity& e) { seen += " " + bits(e.y); });
      }
      // A test of where one could be, among the sleepers far up: the zone's tall shape moved to
      // where the one made at frame 10 sleeps.
      Entity* zone = rt.first(kZone);
      if (f == 12 && zone && rt.overlaps_type(*zone, 0, -70000 - zone->y, kDrifter))
        seen += " touch";
      g_world->log.push_back(seen);
    };
    if (f == 10)
      g_world->at_end = [](Runtime& rt, Entity& me) {
        if (me.type() == kWatcher && me.serial() == 1) rt.create(kDrifter, 240, -70000);
      };
  });
}

TEST(Sleep, AShapeComingUpAmongThemAShownTypeAndAScreenChangeWakeThem) {
  // Each time a drifter is put where the zone is about to come, far up the neck.
  const auto move_zone = [](Runtime& rt, double y) {
    rt.for_each(kZone, [&](Entity& z) {
      if (z.y < 0) z.y = y;
    });
  };
  expect_same(5, [&](Scene& s, int f) {
    Runtime& rt = s.rt;
    if (f == 35) rt.create(kDrifter, 240, -40000);
    if (f == 40) rt.create(kZone, 240, -40000 + 5 * 20);  // made there, between frames
    if (f == 55) rt.create(kDrifter, 240, -900000);
    if (f == 60) move_zone(rt, -900000 + 5 * 20);  // moved there, between frames
    if (f == 65) rt.create(kDrifter, 240, -1500000);
    if (f == 70) {
      // moved there after the overlap stage
      g_world->at_end = [&](Runtime& r, Entity&) { move_zone(r, -1500000 + 6 * 20); };
    }
    if (f == 80) move_zone(rt, 700);  // and back: they sleep again
    if (f == 126) {
      rt.create(kDrifter, 240, 700);     // meets the zone at 700 ...
      rt.create(kDrifter, 240, -60000);  // ... made, in that overlap stage, where this one sleeps
    }
    if (f == 130) {
      g_world->on_meet = [](Runtime& r, Entity&) {
        if (r.count(kZone) == 2) r.create(kZone, 240, -60000 + 4 * 20);
      };
    }
    if (f == 131) move_zone(rt, 700);
    if (f == 90) rt.set_type_visible(kDrifter, true);
    if (f == 95) rt.set_type_visible(kDrifter, false);
    if (f == 340) {
      // A screen change asked for in the middle of the step stage: only those whose turn had
      // come have moved when the screen ends.
      g_world->watch = [](Runtime& r, Entity& me) {
        if (me.serial() == g_world->middle) r.goto_screen("other");
      };
    }
  });
}

#ifndef __EMSCRIPTEN__  // the browser build's code catches no exceptions
TEST(Sleep, ADriftingTypeTakesAStepAndNoOtherPerFrameHandler) {
  for (const unsigned handlers :
       {kHandlesStep | kHandlesBeginStep, kHandlesStep | kHandlesTimer, kHandlesStep | kHandlesKey,
        kHandlesStep | kHandlesPointer, kHandlesStep | kHandlesEndStep, unsigned{kHandlesDraw}}) {
    HeadlessRenderer renderer;
    Runtime rt(renderer);
    TypeInfo t;
    t.id = 1;
    t.name = "Odd";
    t.handlers = handlers;
    t.drift = [] { return 1.0; };
    EXPECT_THROW(rt.register_type(std::move(t)), std::logic_error) << handlers;
  }
}
#endif

}  // namespace
}  // namespace tf
