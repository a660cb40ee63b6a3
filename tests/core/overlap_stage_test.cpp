// The overlap stage's broad phase finds exactly the pairs that testing every pair finds, and runs
// their handlers in the same order, through removals, creations and window tests inside the
// handlers, entities that move at different speeds, shapes given upside down, and places at
// infinity or at no number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/random.hpp"
#include "core/runtime.hpp"
#include "platform/headless/headless_renderer.hpp"

namespace tf {
namespace {

constexpr int kMover = 1, kSlow = 2, kTall = 3, kFlat = 4, kSelfish = 5, kUpsideDown = 6;

// What the scene's entities do, decided by a hash of the frame and the pair, so that two runs
// that meet the same pairs in the same order do the same things.
struct Script {
  std::vector<std::string> log;
  Runtime* rt = nullptr;
  uint64_t seed = 0;
  uint64_t frame = 0;
  uint64_t roll(uint64_t a, uint64_t b) const {
    uint64_t h = seed * 0x9E3779B97F4A7C15ull ^ (frame << 40) ^ (a << 20) ^ b;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h % 1000;
  }
};
Script* g_script = nullptr;

class Thing : public Entity {
 public:
  double speed = 0;
  void step() override { y += speed; }
  void overlap(Entity& o) override {
    Script& s = *g_script;
    s.log.push_back(std::to_string(serial()) + ">" + std::to_string(o.serial()));
    const uint64_t r = s.roll(serial(), o.serial());
    if (r < 40) {
      s.rt->remove(&o);
    } else if (r < 60) {
      s.rt->remove(this);
    } else if (r < 70) {
      // A newcomer right where this one stands, which later tests of the stage must meet.
      Entity* e = s.rt->create(1 + static_cast<int>(r % 6), x + 5, y + 5);
      s.log.push_back("made " + std::to_string(e->serial()));
    } else if (r < 200) {
      const int type = 1 + static_cast<int>(r % 6);
      const bool hit = s.rt->overlaps_type(*this, 0, -static_cast<double>(r % 50), type);
      s.log.push_back(std::string("window ") + (hit ? "yes" : "no"));
    }
  }
};

void register_types(Runtime& rt) {
  const auto add = [&](int id, Rect shape, std::vector<int> overlaps) {
    TypeInfo t;
    t.id = id;
    t.name = "T" + std::to_string(id);
    t.has_shape = true;
    t.shape = shape;
    t.overlap_types = std::move(overlaps);
    t.make = [] { return std::make_unique<Thing>(); };
    rt.register_type(std::move(t));
  };
  add(kMover, {-10, -10, 10, 10}, {kTall, kFlat, kTall});  // a type listed twice
  add(kSlow, {-30, -5, 30, 5}, {kMover, kSlow});           // reacts to its own type
  add(kTall, {-240, 0, 240, 1.0e7}, {});
  add(kFlat, {-50, 0, 50, 0}, {kMover});  // no height: overlaps nothing
  add(kSelfish, {-20, -20, 20, 20}, {kSelfish, kUpsideDown, kMover});
  add(kUpsideDown, {15, 15, -15, -15}, {kMover, kSlow});  // corners the other way round
}

std::vector<std::string> play(uint64_t seed, bool broad_phase) {
  Script script;
  script.seed = seed;
  g_script = &script;
  HeadlessRenderer renderer;
  Runtime rt(renderer);
  script.rt = &rt;
  rt.set_overlap_broad_phase(broad_phase);
  register_types(rt);
  rt.add_screen({"one", 30, {}, nullptr});
  rt.start();
  Random random(seed);
  const double odd_places[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 1e300};
  for (int i = 0; i < 120; ++i) {
    const int type = 1 + static_cast<int>(random.uniform(0, 6));
    double y = random.uniform(-400, 400);
    if (random.uniform(0, 1) < 0.03) y = odd_places[static_cast<int>(random.uniform(0, 4))];
    auto* t = static_cast<Thing*>(rt.create(type, random.uniform(0, 480), y));
    // Most of a type move together, as notes do; some overtake the others.
    t->speed = type == kTall ? 0 : (random.uniform(0, 1) < 0.8 ? 7 : random.uniform(-30, 30));
  }
  for (int f = 0; f < 40; ++f) {
    script.frame = static_cast<uint64_t>(f);
    script.log.push_back("frame " + std::to_string(f));
    rt.frame(33333, {});
  }
  g_script = nullptr;
  return script.log;
}

TEST(OverlapStage, BroadPhaseMeetsTheSamePairsInTheSameOrderAsTestingEveryPair) {
  size_t pairs = 0, made = 0, windows = 0;
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    const std::vector<std::string> slow = play(seed, false);
    const std::vector<std::string> fast = play(seed, true);
    ASSERT_EQ(fast, slow) << "seed " << seed;
    for (const std::string& line : slow) {
      pairs += line.find('>') != std::string::npos;
      made += line.starts_with("made");
      windows += line.starts_with("window");
    }
  }
  // The scenes really exercise what they are meant to.
  EXPECT_GT(pairs, 10000u);
  EXPECT_GT(made, 100u);
  EXPECT_GT(windows, 1000u);
}

}  // namespace
}  // namespace tf
