// What each drawing says of its motion until the next frame, for the pictures shown between
// frames: what drifts moves at its drift's pace (none while it stands still), particles as their
// next advance moves them, the results bar's end as its next step grows it; everything else
// stands still.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/assembly.hpp"
#include "core/controls.hpp"
#include "core/game.hpp"
#include "core/particles.hpp"
#include "core/runtime.hpp"
#include "core/type_ids.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "gameplay/sustains.hpp"
#include "platform/common/platform_base.hpp"
#include "platform/headless/headless_audio.hpp"
#include "screens/indicador.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

// Keeps the motion in force at every drawing.
class MotionSpy final : public Renderer {
 public:
  struct Drawn {
    std::string what;
    Vec3 at;
    Motion motion;
    Vec3 a, b;  // a box's corners
  };
  std::vector<Drawn> drawn;

  void begin_frame() override { drawn.clear(); }
  void end_frame() override {}
  void set_clear_colour(int) override {}
  void set_3d(bool) override {}
  void set_perspective(bool) override {}
  void set_lighting(bool) override {}
  void set_smooth_shading(bool) override {}
  void set_fog(bool, int, double, double) override {}
  void set_projection(Vec3, Vec3, Vec3) override {}
  void transform_identity() override { at_ = {}; }
  void transform_add_rotation_x(double) override {}
  void transform_add_rotation_y(double) override {}
  void transform_add_translation(double x, double y, double z) override {
    at_ = {at_.x + x, at_.y + y, at_.z + z};
  }
  void set_colour(int) override {}
  void set_alpha(double) override {}
  void set_alpha_test(bool) override {}
  void set_alpha_test_ref(int) override {}
  void set_ambient(int) override {}
  void light_define_point(int, Vec3, double, int) override {}
  void light_define_direction(int, Vec3, int) override {}
  void light_enable(int, bool) override {}
  void set_motion(const Motion& m) override { motion_ = m; }
  void draw_box(Vec3 a, Vec3 b, int) override { drawn.push_back({"box", at_, motion_, a, b}); }
  void draw_cylinder(Vec3, Vec3, int, bool, int) override {
    drawn.push_back({"cylinder", at_, motion_, {}, {}});
  }
  void draw_floor(Vec3, Vec3, int) override { drawn.push_back({"floor", at_, motion_, {}, {}}); }
  void draw_text(Vec3, std::string_view) override {}
  void draw_particle(Vec3 p, double, int, double) override {
    drawn.push_back({"particle", p, motion_, {}, {}});
  }
  void draw_image_2d(std::string_view, double, double, double, double) override {}
  bool decode_png_fit(const std::string&, int, int, Pixels&, std::string*) override {
    return false;
  }
  void set_image(std::string_view, const Pixels&) override {}
  void forget_image(std::string_view) override {}
  void draw_rect_2d(double x1, double y1, double x2, double, bool) override {
    drawn.push_back({"rect", {x2 - x1, y1, 0}, motion_, {}, {}});  // at: its width and top
  }
  void draw_text_2d(double, double, std::string_view, double) override {}
  void begin_overlay() override {}
  void end_overlay() override {}
  double text_width(std::string_view) const override { return 0; }

 private:
  Vec3 at_;
  Motion motion_;
};

TEST(Motion, WhatDriftsMovesAtItsDriftsPaceAndTheRestStandsStill) {
  MotionSpy spy;
  Runtime rt(spy);
  double drift = 20, scale = 1;
  struct Mover : Entity {
    double* drift;
    void step() override { y += *drift; }
    void draw() override { rt().renderer().draw_box({}, {}, 0); }
  };
  struct Still : Entity {
    void draw() override { rt().renderer().draw_floor({}, {}, 0); }
  };
  TypeInfo mover;
  mover.id = 1;
  mover.name = "Mover";
  mover.handlers = kHandlesStep | kHandlesDraw;
  mover.drift = [&] { return drift; };
  mover.drawn_scale = [&] { return scale; };  // drawn that many times as far as it moves
  mover.make = [&] {
    auto e = std::make_unique<Mover>();
    e->drift = &drift;
    return e;
  };
  rt.register_type(std::move(mover));
  TypeInfo still;
  still.id = 2;
  still.name = "Still";
  still.handlers = kHandlesDraw;
  still.make = [] { return std::make_unique<Still>(); };
  rt.register_type(std::move(still));
  rt.add_screen({"one", 30, {{1, 0, 500}, {2, 0, 0}, {1, 0, 600}}, nullptr});
  rt.start();
  const struct {
    double drift, scale;
    int64_t frame_us;
    double velocity;  // units a second, drawn
  } cases[] = {{20, 1, 33333, 20 * 1e6 / 33333},
               {24, 1, 50000, 480},
               {24, 0.5, 50000, 240},
               {0, 2, 33333, 0}};
  for (const auto& c : cases) {
    drift = c.drift;
    scale = c.scale;
    rt.frame(c.frame_us, {});
    ASSERT_EQ(spy.drawn.size(), 3u);
    for (const MotionSpy::Drawn& d : spy.drawn) {
      const bool moves = d.what == "box";
      EXPECT_DOUBLE_EQ(d.motion.world.y, moves ? c.velocity : 0) << d.what;
      EXPECT_EQ(d.motion.world.x, 0);
      EXPECT_TRUE(d.motion.local.x == 0 && d.motion.local.y == 0 && d.motion.stretch.x == 0);
    }
  }
}

TEST(Motion, AParticleMovesAsItsNextAdvanceMovesIt) {
  ParticleSystem ps;
  ParticleType type;
  type.speed_min = 3;
  type.speed_max = 6;
  type.speed_incr = 0.25;
  type.speed_wiggle = 2;
  type.direction = 250;
  type.life = 7;
  ps.emitters().push_back({&type, 0, 0, 100, 10, 3});
  Random random(5);
  for (int i = 0; i < 12; ++i) ps.advance(random);
  MotionSpy spy;
  constexpr double kFps = 30;
  ps.draw(spy, 0, kFps);
  ParticleSystem next = ps;
  Random more(6);
  next.advance(more);
  ASSERT_EQ(spy.drawn.size(), ps.particles().size());
  int moving = 0, going = 0;
  for (size_t i = 0; i < spy.drawn.size(); ++i) {
    const MotionSpy::Drawn& d = spy.drawn[i];
    const double x = d.at.x + d.motion.local.x / kFps, y = d.at.y + d.motion.local.y / kFps;
    if (ps.particles()[i].age + 1 >= type.life) {
      EXPECT_TRUE(d.motion.still());  // gone at the next advance: drawn where it stands
      ++going;
      continue;
    }
    // Where the next advance puts it (the advance keeps no order: found by place).
    bool found = false;
    for (const Particle& p : next.particles()) {
      found = found || (std::abs(p.x - x) < 1e-9 && std::abs(p.y - y) < 1e-9);
    }
    EXPECT_TRUE(found) << i;
    ++moving;
  }
  EXPECT_GT(moving, 5);
  EXPECT_GT(going, 0);
}

// A platform whose renderer is the spy.
class SpyPlatform final : public PlatformBase {
 public:
  explicit SpyPlatform(const std::filesystem::path& save) : PlatformBase(save) {}
  Renderer& renderer() override { return spy; }
  Audio& audio() override { return audio_; }
  int64_t next_frame(double fps) override { return frame_passed(std::llround(1e6 / fps)); }
  InputFrame poll_input() override { return {}; }
  MotionSpy spy;

 private:
  HeadlessAudio audio_;
};

// The game's notes, their tails and fret bars scroll at the drift of their steps: velocidad a
// frame, drawn note_speed times as far; a paused play draws them standing. A tail's end that stands
// (at the hit line, or cut by the neck's far end) stands between frames too.
TEST(Motion, NotesTailsAndFretBarsMoveAtTheScrollsPaceAndStandWhilePaused) {
  const std::filesystem::path dir = test::temp_dir("motion");
  {
    SpyPlatform platform(dir);
    GameOptions options;
    options.assets_dir = dir;
    options.first_screen = "RoomResumen";
    Game game(platform, options);
    assemble_game(game);
    game.start();
    game.G.velocidad = 20;
    // Lane 1 held down by its key: a held tail stays held.
    static_cast<Sujecion*>(game.rt.create(kSujecion, 0, 0))->key_pressed(lane_down_code(1));
    const struct {
      int pause;
      double note_speed, velocity;  // drawn units a second
    } cases[] = {{0, 1, 20 * 1e6 / 33333}, {0, 2, 40 * 1e6 / 33333}, {1, 1, 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.note_speed + 10 * c.pause);
      game.G.pause = c.pause;
      game.view.note_speed = c.note_speed;
      Entity* note = game.rt.create(kNota, 96, 300);
      note->visible = true;
      static_cast<NoteBase*>(note)->cola = 200;  // its tail reaches up to y 100
      game.rt.create(kTrasto, 240, 300);
      // Tails whose heads have gone: one let go, one held at the hit line, one cut by the neck's
      // far end.
      auto tail = [&](double x, double y, double largo, bool held) {
        auto* t = static_cast<Cola*>(game.rt.create(kCola, x, y));
        t->largo = largo;
        t->held = held;
      };
      tail(150, 200, 300, false);
      tail(250, play::kButtonY - 100, 400, true);
      tail(350, kNeckFarEnd - 100, 1000, false);
      game.frame(33333, {});
      // How fast a box's place of world y moves, by its motion.
      const auto pace = [](const MotionSpy::Drawn& d, double y) {
        return d.motion.world.y + d.motion.stretch.y * (y - d.motion.origin.y);
      };
      int notes = 0, bars = 0, tails = 0;
      for (const MotionSpy::Drawn& d : platform.spy.drawn) {
        SCOPED_TRACE(d.what + " at x " + std::to_string(d.at.x));
        const double far = d.at.y + d.a.y, near = d.at.y + d.b.y;
        if (d.what == "cylinder" && d.at.x == 96) {
          ++notes;
          EXPECT_DOUBLE_EQ(d.motion.world.y, c.velocity);
        } else if (d.what == "box" && d.at.x == 240) {
          ++bars;
          EXPECT_DOUBLE_EQ(d.motion.world.y, c.velocity);
        } else if (d.what == "box" && (d.at.x == 96 || d.at.x == 150)) {
          ++tails;
          EXPECT_NEAR(pace(d, far), c.velocity, 1e-9);
          EXPECT_NEAR(pace(d, near), c.velocity, 1e-9);
        } else if (d.what == "box" && d.at.x == 250) {
          ++tails;  // it runs into the line, which stands
          EXPECT_NEAR(near, play::kButtonY, 1e-9);
          EXPECT_NEAR(pace(d, far), c.velocity, 1e-9);
          EXPECT_NEAR(pace(d, near), 0, 1e-9);
        } else if (d.what == "cylinder" && d.at.x == 250) {
          EXPECT_TRUE(d.motion.still());  // the held tail's disc on the line
        } else if (d.what == "box" && d.at.x == 350) {
          ++tails;
          EXPECT_NEAR(far, kNeckFarEnd, 1e-9);
          EXPECT_NEAR(pace(d, far), 0, 1e-9);
          EXPECT_NEAR(pace(d, near), c.velocity, 1e-9);
        }
      }
      EXPECT_GT(notes, 0);
      EXPECT_GT(bars, 0);
      EXPECT_EQ(tails, 4);
      for (int type : {kNota, kTrasto, kCola})
        game.rt.for_each(type, [&](Entity& e) { game.rt.remove(&e); });
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(Motion, TheResultsBarsEndRunsOnWhileItsNextStepIsAWholeOne) {
  const std::filesystem::path dir = test::temp_dir("motion");
  {
    SpyPlatform platform(dir);
    GameOptions options;
    options.assets_dir = dir;
    options.first_screen = "RoomResumen";
    Game game(platform, options);
    assemble_game(game);
    game.G.Notas = 100;
    game.G.ContadorAciertos = 5;  // a bar 20 long: ten steps of 2
    game.start();
    std::vector<double> widths, rates;
    for (int f = 0; f < 14; ++f) {
      game.frame(33333, {});
      // The bar's fill is its second rectangle.
      std::vector<MotionSpy::Drawn> rects;
      for (const MotionSpy::Drawn& d : platform.spy.drawn) {
        if (d.what == "rect" && std::abs(d.at.y - (game.rt.first(kIndicador)->y + 20)) < 1e-9)
          rects.push_back(d);
      }
      ASSERT_EQ(rects.size(), 2u) << f;
      widths.push_back(rects[1].at.x);
      rates.push_back(rects[1].motion.stretch.x * rects[1].at.x);  // its end's units a second
      EXPECT_TRUE(rects[0].motion.still());
    }
    const double fps = game.rt.fps();
    for (size_t f = 0; f < widths.size(); ++f) {
      SCOPED_TRACE(f);
      // Growing by 2 a frame to 20; its end moves on at that pace while a whole step follows.
      const double next = f + 1 < widths.size() ? widths[f + 1] : widths[f];
      EXPECT_NEAR(rates[f], next - widths[f] == 2 ? 2 * fps : 0, 1e-9);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tf
