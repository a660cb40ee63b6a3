// Screens and navigation: tags and resets on entry, the back key on every screen, page arrows.
#include <gtest/gtest.h>

#include "core/sounds.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::TestGame;

// Every test begins on the title screen with tracing already on, so the trace covers the whole
// run.
struct Navigation : ::testing::Test {
  void SetUp() override {
    tg.enable_trace();
    tg.start();
  }
  void go(const char* screen) {
    tg.rt().goto_screen(screen);
    tg.frame();
  }
  std::string screen() { return tg.rt().screen().name; }
  TestGame tg;
};

TEST_F(Navigation, EachScreenSetsItsTagAndResets) {
  // start() alone has set these; no frame has run yet.
  EXPECT_EQ(tg.G().Room, "Inicio");
  EXPECT_EQ(tg.G().colorMenu, 65280);
  for (const char* page : {"room1", "Menu2"}) {
    // Dirtied anew for each page, since entering the one before has already reset them.
    tg.G().Cancion = 7;
    tg.G().Pista = 16;
    tg.G().Guitarras = 17;
    tg.G().ContadorAciertos = 99;
    tg.G().AvanceAcierto = 300;
    go(page);
    EXPECT_EQ(tg.G().Room, std::string(page) == "room1" ? "Menu1" : "Menu2");
    EXPECT_EQ(tg.G().Cancion, 0);
    EXPECT_FALSE(tg.G().Pista.has_value());
    EXPECT_FALSE(tg.G().Guitarras.has_value());
    EXPECT_EQ(tg.G().ContadorAciertos, 0);
    // The rest value is -192 rather than 0, so 300 has to come back to -192.
    EXPECT_EQ(tg.G().AvanceAcierto, -192);
  }
  // Set after the loop, because entering either page would zero it.
  tg.G().ContadorAciertos = 12;
  go("RoomResumen");
  EXPECT_EQ(tg.G().Room, "Resumen");
  EXPECT_EQ(tg.G().ContadorAciertos, 12);  // the results screen keeps the play's count
}

TEST_F(Navigation, BackKeyOnEveryScreen) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {{"room1", "room0"}, {"Menu2", "room0"}, {"RoomResumen", "room1"}};
  // The target depends on the screen left, not on the one before it: RoomResumen is entered from
  // room0 here, yet back leads to room1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    go(c.from);
    tg.frame(TestGame::back_key());
    EXPECT_EQ(screen(), c.to);
  }
  // The title comes last because back ends the game there.
  go("room0");
  tg.frame(TestGame::back_key());
  EXPECT_TRUE(tg.rt().ended());
}

TEST_F(Navigation, PageArrowsStepBetweenTheSongSelectPagesOnly) {
  go("room1");
  EXPECT_EQ(tg.rt().count(kFlechaIzquierda), 0u);
  Entity* right = tg.rt().first(kFlechaDerecha);
  ASSERT_NE(right, nullptr);
  tg.frame(TestGame::down(0, right->x, right->y));
  EXPECT_EQ(screen(), "room1");  // arrows act on release only
  tg.frame(TestGame::up(0, right->x, right->y));
  EXPECT_EQ(screen(), "Menu2");
  // One sound for press and release together, counted over the whole trace.
  EXPECT_EQ(tg.trace_with({"audio.play", "snd_next"}).size(), 1u);
  EXPECT_EQ(tg.rt().count(kFlechaDerecha), 0u);
  Entity* left = tg.rt().first(kFlechaIzquierda);
  ASSERT_NE(left, nullptr);
  // A release with no press before it is enough to turn the page.
  tg.frame(TestGame::up(0, left->x, left->y));
  EXPECT_EQ(screen(), "room1");
}

}  // namespace
}  // namespace tf
