// The runtime's order of handlers, screen entry and change requests, creation and removal inside
// handlers, overlaps, timers and draw order.
#include "core/runtime.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless_renderer.hpp"

namespace tf {
namespace {

std::vector<std::string> g_log;

// An entity that logs every handler and runs an optional action from one of them.
class Probe : public Entity {
 public:
  std::string tag;
  std::function<void(Probe&, const std::string&)> act;
  void log(const std::string& what) {
    g_log.push_back(tag + ":" + what);
    if (act) act(*this, what);
  }
  void create() override {
    tag = info().name + std::to_string(serial());
    log("create");
  }
  void begin_step() override { log("begin"); }
  void timer(int i) override { log("timer" + std::to_string(i)); }
  void pointer_pressed() override { log("press"); }
  void pointer_released() override { log("release"); }
  void key_pressed(int k) override { log("key" + std::to_string(k)); }
  void step() override { log("step"); }
  void overlap(Entity& o) override { log("overlap:" + o.info().name); }
  void draw() override { log("draw"); }
  void screen_start() override { log("start"); }
  void screen_end() override { log("end"); }
};

// Also takes the end step, which no other probe does.
class LateProbe : public Probe {
 public:
  void end_step() override { log("endstep"); }
};

constexpr int kA = 1, kB = 2, kC = 3, kLate = 4;

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    add_type(kA, "A", {0, 0, 10, 10}, 0, {kB});
    add_type(kB, "B", {0, 0, 10, 10}, 5, {});
    add_type(kC, "C", {0, 0, 10, 10}, 5, {});
    add_type(kLate, "L", {0, 0, 10, 10}, 5, {});
  }
  void add_type(int id, const char* name, Rect shape, int depth, std::vector<int> overlaps) {
    TypeInfo t;
    t.id = id;
    t.name = name;
    t.has_shape = true;
    t.shape = shape;
    t.depth = depth;
    t.overlap_types = std::move(overlaps);
    if (id == kLate) {
      t.make = [] { return std::make_unique<LateProbe>(); };
    } else {
      t.make = [] { return std::make_unique<Probe>(); };
    }
    rt.register_type(std::move(t));
  }
  Probe* probe(int type, size_t index = 0) {
    size_t i = 0;
    Probe* found = nullptr;
    rt.for_each(type, [&](Entity& e) {
      if (i++ == index) found = static_cast<Probe*>(&e);
    });
    return found;
  }
  void frame(InputFrame in = {}) { rt.frame(33333, in); }

  HeadlessRenderer renderer;
  Runtime rt{renderer};
};

TEST_F(RuntimeTest, ScreenEntryCreatesLayoutThenRunsCreationCodeThenScreenStart) {
  rt.add_screen({"one", 30, {{kA, 0, 0}, {kB, 50, 50}}, [] { g_log.push_back("creation code"); }});
  rt.start();
  EXPECT_EQ(g_log, (std::vector<std::string>{"A1:create", "B2:create", "creation code", "A1:start",
                                             "B2:start"}));
}

TEST_F(RuntimeTest, FrameRunsStagesInOrder) {
  rt.add_screen({"one", 30, {{kB, 0, 0}, {kA, 0, 0}}, nullptr});
  rt.start();
  probe(kA)->set_timer(0, 1);
  g_log.clear();
  InputFrame in;
  in.pointers.push_back({PointerEvent::Kind::kDown, 0, 5, 5});
  in.keys.push_back(8);
  frame(in);
  // B (depth 5) draws before A (depth 0); A's overlap with B comes after every step.
  EXPECT_EQ(g_log, (std::vector<std::string>{"B1:begin", "A2:begin", "A2:timer0", "B1:press",
                                             "A2:press", "B1:key8", "A2:key8", "B1:step", "A2:step",
                                             "A2:overlap:B", "B1:draw", "A2:draw"}));
}

TEST_F(RuntimeTest, EndStepComesAfterEveryOverlapAndBeforeAnyDrawing) {
  rt.add_screen({"one", 30, {{kLate, 0, 0}, {kA, 0, 0}, {kB, 0, 0}}, nullptr});
  rt.add_screen({"two", 30, {}, nullptr});
  rt.start();
  g_log.clear();
  frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"L1:begin", "A2:begin", "B3:begin", "L1:step",
                                             "A2:step", "B3:step", "A2:overlap:B", "L1:endstep",
                                             "L1:draw", "B3:draw", "A2:draw"}));
  // A change requested in the overlaps leaves no end step to run.
  probe(kA)->act = [this](Probe&, const std::string& what) {
    if (what == "overlap:B") rt.goto_screen("two");
  };
  g_log.clear();
  frame();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "L1:endstep"), 0);
}

TEST_F(RuntimeTest, ChangeRequestFinishesTheHandlerAndSkipsTheRestOfTheFrame) {
  rt.add_screen({"one", 30, {{kA, 0, 0}, {kB, 100, 100}}, nullptr});
  rt.add_screen({"two", 30, {{kC, 0, 0}}, [] { g_log.push_back("two code"); }});
  rt.start();
  probe(kA)->act = [this](Probe& p, const std::string& what) {
    if (what == "step") {
      rt.goto_screen("two");
      p.log("after request");
    }
  };
  g_log.clear();
  frame();
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"A1:begin", "B2:begin", "A1:step", "A1:after request",
                                      "A1:end", "B2:end", "C3:create", "two code", "C3:start"}));
  EXPECT_EQ(rt.screen().name, "two");
  EXPECT_FALSE(rt.drew_last_frame());
}

TEST_F(RuntimeTest, OnlyTheFirstRequestOfAFrameCounts) {
  rt.add_screen({"one", 30, {{kA, 0, 0}}, nullptr});
  rt.add_screen({"two", 30, {}, nullptr});
  rt.add_screen({"three", 30, {}, nullptr});
  rt.start();
  probe(kA)->act = [this](Probe&, const std::string& what) {
    if (what == "step") {
      rt.goto_screen("three");
      rt.goto_screen("two");
    }
  };
  frame();
  EXPECT_EQ(rt.screen().name, "three");
}

TEST_F(RuntimeTest, NextAndPreviousFollowTheScreenOrderAndEndGameStops) {
  rt.add_screen({"one", 30, {}, nullptr});
  rt.add_screen({"two", 24, {{kA, 0, 0}}, nullptr});
  rt.start();
  rt.goto_next();
  frame();
  EXPECT_EQ(rt.screen().name, "two");
  EXPECT_EQ(rt.fps(), 24);
  rt.goto_previous();
  frame();
  EXPECT_EQ(rt.screen().name, "one");
  rt.end_game();
  frame();
  EXPECT_TRUE(rt.ended());
}

TEST_F(RuntimeTest, EntityCreatedInAHandlerRunsCreationAtOnce) {
  rt.add_screen({"one", 30, {{kA, 0, 0}}, nullptr});
  rt.start();
  probe(kA)->act = [this](Probe& p, const std::string& what) {
    if (what == "step") {
      rt.create(kC, 200, 200);
      p.log("after create");
    }
  };
  g_log.clear();
  frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"A1:begin", "A1:step", "C2:create", "A1:after create",
                                             "C2:draw", "A1:draw"}));
}

TEST_F(RuntimeTest, RemovedEntityIsNeverCalledAgainNorOverlaps) {
  // Two B at the same place: A removes the first on overlap; the second still overlaps; the removed
  // one gets no draw, and the next frame no handler at all.
  rt.add_screen({"one", 30, {{kA, 0, 0}, {kB, 0, 0}, {kB, 0, 0}}, nullptr});
  rt.start();
  Probe* first_b = probe(kB, 0);
  bool removed = false;
  probe(kA)->act = [this, first_b, &removed](Probe&, const std::string& what) {
    if (what == "overlap:B" && !removed) {
      rt.remove(first_b);
      removed = true;
    }
  };
  g_log.clear();
  frame();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "A1:overlap:B"), 2);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "B2:draw"), 0);
  EXPECT_EQ(rt.count(kB), 1u);
  g_log.clear();
  frame();
  for (const auto& line : g_log) EXPECT_NE(line.rfind("B2:", 0), 0u) << line;
}

TEST_F(RuntimeTest, EntityRemovedBeforeItsTurnInAStageIsSkipped) {
  rt.add_screen({"one", 30, {{kA, 0, 0}, {kC, 500, 500}}, nullptr});
  rt.start();
  Probe* c = probe(kC);
  probe(kA)->act = [this, c](Probe&, const std::string& what) {
    if (what == "begin") rt.remove(c);
  };
  g_log.clear();
  frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"A1:begin", "A1:step", "A1:draw"}));
}

TEST_F(RuntimeTest, OverlapTestMovesTheShapeAndPointTestIsHalfOpen) {
  rt.add_screen({"one", 30, {{kA, 0, 0}, {kB, 0, 25}}, nullptr});
  rt.start();
  Entity& a = *probe(kA);
  EXPECT_FALSE(rt.overlaps_type(a, 0, 0, kB));
  EXPECT_FALSE(rt.overlaps_type(a, 0, 15, kB));  // edges touching: no overlap
  EXPECT_TRUE(rt.overlaps_type(a, 0, 16, kB));
  EXPECT_TRUE(rt.point_in(a, 0, 0));
  EXPECT_TRUE(rt.point_in(a, 9.99, 9.99));
  EXPECT_FALSE(rt.point_in(a, 10, 5));
}

TEST_F(RuntimeTest, TimersCountFramesAndCanBeRearmed) {
  rt.add_screen({"one", 30, {{kC, 0, 0}}, nullptr});
  rt.start();
  Probe* c = probe(kC);
  c->set_timer(1, 3);
  c->act = [](Probe& p, const std::string& what) {
    if (what == "timer1") p.set_timer(1, 3);
  };
  std::vector<int> fired;
  for (int f = 1; f <= 9; ++f) {
    g_log.clear();
    frame();
    if (std::count(g_log.begin(), g_log.end(), "C1:timer1")) fired.push_back(f);
  }
  EXPECT_EQ(fired, (std::vector<int>{3, 6, 9}));
}

TEST_F(RuntimeTest, DrawOrderIsDepthThenCreationAndInvisibleDoNotDraw) {
  rt.add_screen({"one", 30, {{kA, 0, 0}, {kB, 0, 0}, {kC, 0, 0}, {kA, 0, 0, 9, true}}, nullptr});
  rt.start();
  rt.set_type_visible(kC, false);
  g_log.clear();
  frame();
  std::vector<std::string> draws;
  for (const auto& l : g_log) {
    if (l.ends_with(":draw")) draws.push_back(l);
  }
  EXPECT_EQ(draws, (std::vector<std::string>{"A4:draw", "B2:draw", "A1:draw"}));
  Entity* later = rt.create(kC, 0, 0);
  EXPECT_FALSE(later->visible);  // the type-wide switch also holds for new entities
}

TEST_F(RuntimeTest, PointersAboveThreeAreNeverLookedAt) {
  rt.add_screen({"one", 30, {{kA, 0, 0}}, nullptr});
  rt.start();
  g_log.clear();
  frame(InputFrame{{{PointerEvent::Kind::kDown, 4, 5, 5}}, {}, false, {}, false});
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "A1:press"), 0);
  frame(InputFrame{{{PointerEvent::Kind::kDown, 3, 5, 5}}, {}, false, {}, false});
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "A1:press"), 1);
  EXPECT_TRUE(rt.pointer(3).held);
}

TEST_F(RuntimeTest, PressesKeepTheirOwnTimesOnTheFrameClock) {
  rt.add_screen({"one", 30, {{kA, 0, 0}}, nullptr});
  rt.start();
  // What each handler sees as the moment of the press it takes, and the frame clock in the step.
  std::vector<std::string> seen;
  probe(kA)->act = [&](Probe&, const std::string& what) {
    if (what == "begin" || what == "draw") return;
    const double at = what == "step" ? rt.clock_us() : rt.input_us();
    seen.push_back(what + "@" + std::to_string(static_cast<long long>(at)));
  };
  // The first frame begins at 0, each later one the previous frame's duration after it.
  rt.frame(40000, {});
  rt.frame(20000, {});
  InputFrame in;
  in.pointers.push_back({PointerEvent::Kind::kDown, 0, 5, 5, 1500});
  in.pointers.push_back({PointerEvent::Kind::kUp, 0, 5, 5, 250.5});
  in.pointers.push_back({PointerEvent::Kind::kDown, 1, 5, 5});  // no age: the frame's start
  in.keys.push_back({8, -50});  // a time after the frame began is its start
  in.keys.push_back(9);
  in.keys.push_back({1001, 7000});
  rt.frame(30000, in);
  EXPECT_EQ(seen, (std::vector<std::string>{"step@0", "step@20000", "press@48500", "press@50000",
                                            "release@49749", "key8@50000", "key9@50000",
                                            "key1001@43000", "step@50000"}));
  EXPECT_DOUBLE_EQ(rt.pointer(0).down_us, 48500);
  EXPECT_DOUBLE_EQ(rt.pointer(0).up_us, 49749.5);
  EXPECT_DOUBLE_EQ(rt.pointer(1).down_us, 50000);
  // Outside the handlers of a press, the frame's start.
  EXPECT_DOUBLE_EQ(rt.input_us(), 50000);
}

}  // namespace
}  // namespace tf
