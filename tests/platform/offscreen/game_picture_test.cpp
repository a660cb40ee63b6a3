// The play screen as the GPU renderer draws it offscreen: note colours where the notes stand,
// the HUD's green bar, and the pause mask drawn only while the tutorial halt holds play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/assembly.hpp"
#include "core/frame_loop.hpp"
#include "core/game.hpp"
#include "platform/offscreen/offscreen_platform.hpp"
#include "tests/support/projection.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;

struct Rgb8 {
  int r, g, b;
};

struct Picture : ::testing::Test {
  double display_hz = 0;
  void SetUp() override {
    if (!fs::exists(fs::path(TRIFRET_ASSETS_DIR) / "sounds" / "slot14.ogg"))
      GTEST_SKIP() << "no assets";
    save = test::temp_dir("picture");
    OffscreenOptions o;
    o.assets_dir = TRIFRET_ASSETS_DIR;
    o.save_dir = save;
    o.display_hz = display_hz;
    try {
      platform = std::make_unique<OffscreenPlatform>(o);
    } catch (const std::exception& e) {
      GTEST_SKIP() << "no offscreen GL: " << e.what();
    }
  }
  void TearDown() override {
    game.reset();
    platform.reset();
    std::error_code ec;
    fs::remove_all(save, ec);
  }
  void start(int song, bool autoplay) {
    GameOptions g;
    g.assets_dir = TRIFRET_ASSETS_DIR;
    g.start_song = song;
    g.autoplay = autoplay;
    game = std::make_unique<Game>(*platform, g);
    assemble_game(*game);
    game->start();
  }
  void run(uint64_t frames) {
    LoopLimits l;
    l.frames = frames;
    run_frames(*game, l);
    platform->finish();
    pixels = platform->last_frame_pixels();
  }
  Rgb8 at(double x, double y) const {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const size_t i = (static_cast<size_t>(iy) * platform->width() + ix) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  // Mean absolute difference of two pictures over a rectangle of the screen.
  static double difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w,
                           int x1, int y1, int x2, int y2) {
    double sum = 0;
    for (int y = y1; y < y2; ++y) {
      for (int x = x1; x < x2; ++x) {
        for (int c = 0; c < 3; ++c) {
          const size_t i = (static_cast<size_t>(y) * w + x) * 4 + c;
          sum += std::abs(int(a[i]) - int(b[i]));
        }
      }
    }
    return sum / ((x2 - x1) * (y2 - y1) * 3.0);
  }
  fs::path save;
  std::unique_ptr<OffscreenPlatform> platform;
  std::unique_ptr<Game> game;
  std::vector<uint8_t> pixels;
};

TEST_F(Picture, NotesShowTheirLaneColoursWhereTheyStand) {
  start(6, true);
  run(200);
  int checked = 0;
  for (int type : {kNota, kNota2, kNota3}) {
    game->rt.for_each(type, [&](Entity& n) {
      // A visible note on the near half of the neck, not under a button.
      if (!n.visible || n.y < 0 || n.y > 600) return;
      const test::ScreenPoint s = test::project({n.x, n.y, 15});
      const Rgb8 c = at(s.x, s.y);
      SCOPED_TRACE(n.info().name + " at y " + std::to_string(n.y));
      if (type == kNota) {
        EXPECT_GT(c.r, 150);
        EXPECT_LT(c.g, 80);
        EXPECT_LT(c.b, 80);
      } else if (type == kNota2) {
        EXPECT_GT(c.r, 150);
        EXPECT_GT(c.b, 150);
        EXPECT_LT(c.g, 80);
      } else {
        EXPECT_GT(c.r, 150);
        EXPECT_GT(c.g, 150);
        EXPECT_LT(c.b, 80);
      }
      ++checked;
    });
  }
  EXPECT_GE(checked, 3);
}

TEST_F(Picture, HitBarShowsGreenThroughTheProgressFrame) {
  start(6, true);
  run(400);
  ASSERT_GT(game->G.AvanceAcierto, -150);  // a bar of some width
  // The bar's middle height in the HUD frame is y = -700, z = -294.
  const double c = std::sqrt(0.5);
  auto hud = [&](double x) { return test::project({x, (-700 - 294) * c, (-294 + 700) * c}); };
  const test::ScreenPoint inside = hud((-192 + game->G.AvanceAcierto) / 2);
  const Rgb8 g = at(inside.x, inside.y);
  EXPECT_GT(g.g, 180);
  EXPECT_LT(g.r, 80);
  EXPECT_LT(g.b, 80);
}

TEST_F(Picture, PauseMaskShowsOnlyWhileTheTutorialHaltHolds) {
  start(100, false);
  while (game->G.pause == 0 && game->rt.frame_number() < 400) run(1);
  ASSERT_EQ(game->G.pause, 1);
  run(1);
  const auto halted = pixels;

  InputFrame tap;
  tap.pointers.push_back({PointerEvent::Kind::kDown, 0, 84, 730});
  game->frame(33333, tap);
  ASSERT_EQ(game->G.pause, 0);
  // Hold everything still and let the shake of that tap settle.
  game->G.velocidad = 0;
  run(8);
  const auto resumed = pixels;
  const int w = platform->width();
  // Over the middle of the neck, where the prompt hangs, only the halted picture has it.
  EXPECT_GT(difference(halted, resumed, w, 100, 260, 380, 400), 10);
  // The mask's type stays shown once the halt is over, yet it draws nothing.
  ASSERT_TRUE(game->rt.first(kMascara)->visible);
  game->rt.set_type_visible(kMascara, false);
  run(1);
  EXPECT_LT(difference(resumed, pixels, w, 100, 260, 380, 400), 0.5);
}

struct PictureAt60 : Picture {
  PictureAt60() { display_hz = 60; }
};

// Between two frames the display shows the last one again with every disc and fret bar moved on
// as far as the time since: a disc's near and far edges stand 10 units (600 a second, for a
// sixtieth) further down the neck than in the frame, on the frame clock.
TEST_F(PictureAt60, BetweenFramesEachDiscIsDrawnWhereItIsAtThatMoment) {
  start(6, true);
  run(200);
  // One between every two frames at 30 a second (the first enters the play and draws nothing).
  EXPECT_EQ(platform->refreshes(), 198u);
  const auto frame = pixels;
  ASSERT_TRUE(platform->gl_renderer().present_moved(1.0 / 60));
  platform->finish();
  const auto between = platform->last_frame_pixels();
  const double step = 600.0 / 60;
  std::vector<double> ys;
  for (int type : {kNota, kNota2, kNota3})
    game->rt.for_each(type, [&](Entity& n) { ys.push_back(n.y); });
  int checked = 0;
  for (int type : {kNota, kNota2, kNota3}) {
    game->rt.for_each(type, [&](Entity& n) {
      // A visible disc on the near half of the neck with no other close by.
      if (!n.visible || n.y < 0 || n.y > 600) return;
      for (double o : ys) {
        if (o != n.y && std::abs(o - n.y) < 200) return;
      }
      SCOPED_TRACE(n.info().name + " at y " + std::to_string(n.y));
      const auto shows_disc = [&](const std::vector<uint8_t>& px, double y, double z) {
        const test::ScreenPoint p = test::project({n.x, y, z});
        const size_t i =
            (static_cast<size_t>(p.y) * platform->width() + static_cast<size_t>(p.x)) * 4;
        // The lane's colour, however the light falls: its channels well above the others (not
        // the white lane line, nor the neck's brown).
        const int r = px[i], g = px[i + 1], b = px[i + 2];
        const auto over = [](int c, int o) { return c > 2 * o + 40; };
        if (type == kNota) return over(r, g) && over(r, b);
        if (type == kNota2) return over(r, g) && over(b, g);
        return over(r, b) && over(g, b);
      };
      // The lane in front of the frame's disc, where the moved disc's near wall stands.
      EXPECT_FALSE(shows_disc(frame, n.y + 45 + step / 2, 0));
      EXPECT_TRUE(shows_disc(between, n.y + 45 + step / 2, 0));
      // The far end of the frame's top, which the moved disc has left.
      EXPECT_TRUE(shows_disc(frame, n.y - 45 + step / 2, 15));
      EXPECT_FALSE(shows_disc(between, n.y - 45 + step / 2, 15));
      ++checked;
    });
  }
  EXPECT_GE(checked, 2);
}

}  // namespace
}  // namespace tf
