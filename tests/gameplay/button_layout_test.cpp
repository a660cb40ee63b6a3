// Placement of the lane buttons: the hit window's length and centre at every song's speed, and
// touch targets that cover the buttons where the camera shows them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gameplay/lane_buttons.hpp"
#include "gameplay/play_layout.hpp"
#include "platform/renderer.hpp"
#include "songs/song_start.hpp"
#include "tests/support/projection.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::project;
using Screen = test::ScreenPoint;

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

TEST(ButtonLayout, WindowIs144UnitsAroundTheHitLineAtEverySpeed) {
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
    // As near the hit line as the fastest speed's grid allows (see play_layout.hpp).
    EXPECT_EQ(play::kWindowEnd - play::kWindowStart, 144);
    EXPECT_NEAR((play::kWindowStart + play::kWindowEnd) / 2, 720, 5);
    EXPECT_GE(frames_in, static_cast<int>(144 / speed) - 1);
  }
}

}  // namespace
}  // namespace tf
