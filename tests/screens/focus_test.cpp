// The menus by keys and pad: the focus over Play, the thumbnails, the page arrows and the results
// buttons, acting as a tap on the item does, shown only once keys are in use.
#include <gtest/gtest.h>

#include "core/sounds.hpp"
#include "screens/foco.hpp"
#include "store/progress.hpp"
#include "tests/screens/menu_helpers.hpp"
#include "tests/songs/song_fixtures.hpp"

namespace tf::test {
namespace {

InputFrame key(const char* name) {
  InputFrame in;
  in.buttons.push_back({ButtonEvent::Device::kKey, true, name});
  return in;
}
InputFrame pad(const char* name) {
  InputFrame in;
  in.buttons.push_back({ButtonEvent::Device::kPad, true, name});
  return in;
}

struct Focus : ::testing::Test {
  void SetUp() override {
    tg.enable_trace();
    tg.start();
    tg.audio().set_length_us(kSndNext, 200000);
    tg.audio().set_length_us(kSndPlay, 200000);
  }
  void go(const char* screen) {
    tg.rt().goto_screen(screen);
    tg.frame();
  }
  std::string focused() {
    const auto* f = static_cast<Foco*>(entity_named(tg, "Foco"));
    const Entity* e = f ? f->focused() : nullptr;
    return e ? e->info().name : "";
  }
  // The focus ring's outlines drawn in the last frame.
  std::vector<DrawCall> ring() {
    std::vector<DrawCall> out;
    for (const DrawCall& c : tg.renderer().calls_named("rect")) {
      if (c.colour == 65535 && c.args[4] == 1) out.push_back(c);
    }
    return out;
  }
  TestGame tg;
};

TEST_F(Focus, ReturnOrThePadsAOnTheTitleIsATapOnPlay) {
  const struct {
    const char* name;
    InputFrame in;
    bool played;
    const char* to;
  } cases[] = {
      {"Return, first start: the tutorial", key("Return"), false, "room3"},
      {"the pad's a, first start", pad("a"), false, "room3"},
      {"Return after the tutorial: song select", key("Keypad Enter"), true, "room1"},
      {"the pad's start", pad("start"), true, "room1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame t;
    if (c.played) t.write_save("[tutorial]\nhecho=1\n");
    t.audio().set_length_us(kSndPlay, 200000);
    t.start();
    t.frame(c.in);
    EXPECT_EQ(t.rt().screen().name, c.to);
    EXPECT_EQ(instances_of(t, kSndPlay), c.played ? 1 : 2);
  }
}

TEST_F(Focus, OnTheTitleTheFocusReachesCalibrateAndSettingsBesidePlay) {
  const struct {
    const char* move;
    const char* focused;
    const char* to;
  } cases[] = {{"Right", "btn_calibrar", "Calibrar"}, {"Left", "btn_ajustes", "Ajustes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    tg.game->controls.last_activated = 0;
    go("room0");
    EXPECT_EQ(focused(), "btn_play");
    tg.frame(key(c.move));
    EXPECT_EQ(focused(), c.focused);
    tg.frame(pad("a"));
    EXPECT_EQ(tg.rt().screen().name, c.to);
  }
}

TEST_F(Focus, ArrowsMoveToTheNearestItemInTheirDirection) {
  const struct {
    std::vector<const char*> moves;
    const char* to;
  } cases[] = {
      {{}, "Miniatura"},
      {{"Right"}, "Miniatura2"},
      {{"Down"}, "Miniatura3"},
      {{"Down", "Right", "Up"}, "Miniatura2"},
      {{"Left"}, "Miniatura"},  // nothing there: it stays
      {{"Up"}, "Miniatura"},
      {{"Down", "Down"}, "Miniatura5"},
      {{"Down", "Down", "Down"}, "FlechaDerecha"},  // the arrow below the lower row
      {{"Right", "Down", "Down", "Down"}, "FlechaDerecha"},
      {{"Down", "Down", "Down", "Up"}, "Miniatura6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    go("room1");
    for (const char* m : c.moves) tg.frame(key(m));
    EXPECT_EQ(focused(), c.to);
  }
  go("room1");
  tg.frame(pad("dpright"));
  tg.frame(pad("dpdown"));
  EXPECT_EQ(focused(), "Miniatura4");
}

TEST_F(Focus, ReturnOnAThumbnailStartsItsSongAsATapDoes) {
  // Song 1 starts on a release, the others on a press: either way the focus starts them.
  const struct {
    std::vector<const char*> moves;
    double song;
  } cases[] = {{{}, 1}, {{"Right"}, 2}, {{"Down", "Down", "Right"}, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song);
    tg.game->controls.last_activated = 0;
    go("room1");
    for (const char* m : c.moves) tg.frame(key(m));
    tg.frame(key("Return"));
    EXPECT_EQ(tg.rt().screen().name, "room3");
    EXPECT_EQ(tg.G().Cancion, c.song);
    go("room0");
  }
  // Back on the page, the focus is on the song last started.
  go("room1");
  EXPECT_EQ(focused(), "Miniatura6");
}

TEST_F(Focus, AfterPagingTheFocusStaysOnThePageArrow) {
  go("room1");
  for (const char* m : {"Down", "Down", "Down", "Return"}) tg.frame(key(m));
  EXPECT_EQ(tg.rt().screen().name, "Menu2");
  EXPECT_EQ(focused(), "FlechaIzquierda");
  tg.frame(key("Return"));
  EXPECT_EQ(tg.rt().screen().name, "room1");
  EXPECT_EQ(focused(), "FlechaDerecha");
  EXPECT_EQ(instances_of(tg, kSndNext), 2);
}

TEST_F(Focus, ResultsRetryMenuAndQuit) {
  // A results screen as a play of song 12 leaves it.
  auto results = [&] {
    tg.G().Cancion = 12;
    tg.G().Notas = 95;
    tg.G().Pista = 26;
    tg.G().Guitarras = 27;
    go("RoomResumen");
  };
  results();
  EXPECT_EQ(focused(), "recargar");
  tg.frame(key("Right"));
  EXPECT_EQ(focused(), "Menu");
  tg.frame(key("Return"));
  EXPECT_EQ(tg.rt().screen().name, "room1");

  results();
  EXPECT_EQ(focused(), "Menu");  // where the focus last acted
  tg.frame(key("Left"));
  tg.frame(key("Return"));
  EXPECT_EQ(tg.rt().screen().name, "room3");
  EXPECT_EQ(tg.G().Cancion, 12);
  go("RoomResumen");
  EXPECT_EQ(focused(), "recargar");  // back on retry after a retried play

  tg.frame(pad("b"));  // the pad's b is the back key on the menus
  EXPECT_EQ(tg.rt().screen().name, "room1");
  results();
  // Above quit, in its corner, the play's replay.
  tg.frame(key("Right"));
  tg.frame(key("Right"));
  tg.frame(key("Up"));
  EXPECT_EQ(focused(), "Repeticion");
  tg.frame(key("Down"));
  EXPECT_EQ(focused(), "Cerrar");
  tg.frame(key("Return"));
  EXPECT_TRUE(tg.rt().ended());
}

TEST_F(Focus, TheRingShowsOnceKeysAreUsedAndATouchHidesIt) {
  go("room1");
  tg.renderer().set_recording(true);
  tg.frame();
  EXPECT_TRUE(ring().empty());
  tg.frame(key("Down"));
  const auto drawn = ring();
  ASSERT_FALSE(drawn.empty());
  // Around the focused thumbnail's touch area (200 x 200 at (120, 415)), outside it.
  EXPECT_EQ(drawn[0].args[0], 120 - 100 - 4);
  EXPECT_EQ(drawn[0].args[1], 415 - 100 - 4);
  EXPECT_EQ(drawn[0].args[2], 120 + 100 + 4);
  go("Menu2");  // still in use on the next screen
  EXPECT_FALSE(ring().empty());
  tg.frame(TestGame::down(0, 5, 790));  // a touch on nothing
  EXPECT_TRUE(ring().empty());
  EXPECT_EQ(tg.rt().screen().name, "Menu2");
}

TEST_F(Focus, AStraightLineWinsOverANearerItemOffToTheSide) {
  tg.rt().add_screen({"focus_test",
                      30,
                      {{kFoco, 0, 0, 0, false},
                       {kRecargar, 100, 100, 0, false},
                       {kMenu, 300, 250, 0, false},
                       {kCerrar, 460, 100, 0, false}},
                      nullptr});
  go("focus_test");
  EXPECT_EQ(focused(), "recargar");
  tg.frame(key("Right"));
  EXPECT_EQ(focused(), "Cerrar");  // 360 ahead, rather than 200 ahead and 150 aside
  tg.frame(key("Down"));
  EXPECT_EQ(focused(), "Menu");
}

TEST_F(Focus, ThePagesOfImportedSongsTooWithTheirDifficultyButton) {
  const auto root = temp_dir("focus-songs");
  for (int i = 0; i < 8; ++i) {
    const auto f = root / ("song" + std::to_string(i));
    std::filesystem::create_directories(f);
    MidiTrack guitar;
    // Charts of their own: a copy of a song already listed would not play.
    guitar.name("PART GUITAR").on(480 + 10 * i, 60).off(240, 60).end();
    write_bytes(f / "notes.mid", midi_file(0, 480, {guitar}));
    write_text(f / "song.ini", "[song]\nname = song " + std::to_string(i) + "\n");
    write_stand_in_ogg(f / "song.ogg", 4);
  }
  GameOptions o;
  o.first_screen = "Menu2";
  TestGame t(o);
  t.make();
  t.game->songs.scan({root});
  t.start();
  auto in_focus = [&] {
    const auto* f = static_cast<Foco*>(entity_named(t, "Foco"));
    return f && f->focused() ? f->focused()->info().name : std::string();
  };
  for (const char* m : {"Down", "Down", "Down", "Right"}) t.frame(key(m));
  EXPECT_EQ(in_focus(), "FlechaDerecha");  // along the row of arrows  // on to the imported songs
  t.frame(key("Return"));
  EXPECT_EQ(t.rt().screen().name, "MenuImportadas");
  EXPECT_EQ(in_focus(), "FlechaImportadasDer");  // paging on, the arrow that leads on
  t.frame(key("Return"));
  EXPECT_EQ(t.G().PaginaImportadas, 1);
  EXPECT_EQ(in_focus(), "FlechaImportadasIzq");  // the last page: the one back
  t.frame(key("Right"));
  EXPECT_EQ(in_focus(), "BotonDificultad");
  t.frame(key("Return"));
  EXPECT_EQ(t.G().DificultadImportadas, 1);
  EXPECT_EQ(in_focus(), "BotonDificultad");
  t.frame(key("Up"));
  EXPECT_EQ(in_focus(), "MiniaturaImportada");
  // The focus picks the song (its preview plays); Return starts it.
  t.frame();
  EXPECT_FALSE(t.game->song_list.picked().empty());
  t.frame(key("Return"));
  EXPECT_EQ(t.rt().screen().name, "room3");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace
}  // namespace tf::test
