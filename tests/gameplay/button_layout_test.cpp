// Placement of the lane buttons: the hit window's length and centre at every song's speed, and
// touch targets that cover the buttons where the camera shows them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gameplay/lane_buttons.hpp"
#include "gameplay/play_layout.hpp"
#include "platform/renderer.hpp"
#include "songs/song_start.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

// Where a world point lands on the 480 x 800 screen through the play camera (left-handed view,
// the renderer's field of view).
struct Screen {
  double x, y;
};
Screen project(Vec3 p) {
  const Vec3 eye{play::kEyeX, play::kEyeY, 550}, target{240, 290, 0}, up{0, 0, 1};
  auto sub = [](Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto cross = [](Vec3 a, Vec3 b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto norm = [&](Vec3 a) {
    const double l = std::sqrt(dot(a, a));
    return Vec3{a.x / l, a.y / l, a.z / l};
  };
  const Vec3 f = norm(sub(target, eye));
  const Vec3 r = norm(cross(up, f));
  const Vec3 u = cross(f, r);
  const Vec3 v = sub(p, eye);
  const double t = std::tan(kFovYDegrees * std::numbers::pi / 360.0);
  const double aspect = kDesignWidth / kDesignHeight;
  const double nx = dot(v, r) / (dot(v, f) * t * aspect), ny = dot(v, u) / (dot(v, f) * t);
  return {kDesignWidth / 2 * (1 + nx), kDesignHeight / 2 * (1 - ny)};
}

TEST(ButtonLayout, DrawnButtonsLieInsideTheirTouchShapes) {
  const struct {
    double x;
    Rect shape;
  } buttons[] = {{96, play::kButtonShape1}, {240, play::kButtonShape2}, {384, play::kButtonShape3}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.x);
    for (double dx : {-45.0, 45.0}) {
      for (double dy : {-36.0, 36.0}) {
        for (double z : {0.0, 16.0}) {
          const Screen s = project({b.x + dx, play::kButtonY + dy, z});
          EXPECT_GE(s.x, b.x + b.shape.x1);
          EXPECT_LE(s.x, b.x + b.shape.x2);
          EXPECT_GE(s.y, play::kButtonY + b.shape.y1);
          EXPECT_LE(s.y, play::kButtonY + b.shape.y2);
        }
      }
    }
  }
  // The far end of the neck is in view too.
  const Screen far_end = project({240, -800, 0});
  EXPECT_GT(far_end.y, 0);
  EXPECT_LT(far_end.y, 400);
}

TEST(ButtonLayout, WindowIsCentredOnTheHitLineAtEverySpeed) {
  for (double speed : {10.0, 12.0, 16.0, 20.0, 24.0}) {
    SCOPED_TRACE(speed);
    test::TestGame tg({}, {}, "window");
    tg.write_chart("song03.chart", "bpm 120\nfirst_beat 100\n1 100\n");
    tg.song_length(3, 600);
    tg.start();
    IniciarCancion(*tg.game, *find_song(3));
    tg.frame();
    tg.G().velocidad = speed;
    Entity* note = tg.rt().first(kNota);
    note->y = 560;
    auto* judge = static_cast<LaneJudge*>(tg.rt().first(kCilindro));
    double first = 0, last = 0;
    int frames_in = 0;
    // Until the note reaches the sink, which frees it.
    while (tg.rt().count(kNota) > 0) {
      tg.frame();
      // Judged in a frame where the note overlaps the button and the window test holds.
      if (tg.rt().overlaps_type(*judge, 0, 0, kNota) && judge->window_holds(kNota)) {
        if (frames_in++ == 0) first = note->y;
        last = note->y;
      }
    }
    EXPECT_GT(first, play::kWindowStart);
    EXPECT_LE(first, play::kWindowStart + speed);
    EXPECT_LT(last, play::kWindowEnd);
    EXPECT_GE(last, play::kWindowEnd - speed);
    EXPECT_NEAR((play::kWindowStart + play::kWindowEnd) / 2, 720, 1e-9);
    EXPECT_GE(frames_in, static_cast<int>(144 / speed) - 1);
  }
}

}  // namespace
}  // namespace tf
