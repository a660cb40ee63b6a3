// Imported songs in the game: a song folder's chart laid out so that every note reaches the hit
// line at its time in the song, the lead and backing recordings, the end of the play, the best in
// the progress file, and the song-select pages after Menu2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/assembly.hpp"
#include "core/frame_loop.hpp"
#include "core/score.hpp"
#include "gameplay/lane_buttons.hpp"
#include "screens/import_pages.hpp"
#include "screens/marcador.hpp"
#include "songs/imported_start.hpp"
#include "songs/miniatura_importada.hpp"
#include "songs/song_start.hpp"
#include "tests/songs/song_fixtures.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::MidiTrack;
using test::TestGame;

// 120 beats a minute until tick 1920, then 240; the expert part, with a chord, a run over all
// five frets and two notes of one fret too close to show apart. The tag, a text event, makes the
// chart a song of its own.
std::vector<uint8_t> fixture_midi(const std::string& tag) {
  MidiTrack tempo;
  tempo.meta(0, 0x01, tag).tempo(0, 500000).tempo(1920, 250000).end();
  MidiTrack guitar;
  guitar.running_status(true).name("PART GUITAR");
  guitar.on(480, 96).on(0, 100).off(240, 96).off(0, 100);  // 0.5 s: frets 1 and 5
  guitar.on(240, 97).off(10, 97);                          // 1.0 s: fret 2
  guitar.on(470, 98).off(10, 98);                          // 1.5 s: fret 3
  guitar.on(710, 99).off(10, 99);                          // tick 2160, 2.125 s: fret 4
  guitar.on(230, 96).on(20, 96);                           // 2.25 s and 10 ms later
  guitar.on(100, 60).on(100, 62).end();                    // the easy part: two notes
  return test::midi_file(1, 480, {tempo, guitar});
}
// Lane and arrival of each folded note, with song.ini's delay of 500 ms.
const std::vector<std::pair<int, double>> kFolded = {{1, 1.0}, {3, 1.0},   {1, 1.5},
                                                     {2, 2.0}, {3, 2.625}, {1, 2.75}};

struct ImportedPlay : ::testing::Test {
  ImportedPlay() : root(test::temp_dir("imported")) {}
  ~ImportedPlay() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path folder(const std::string& name, double backing_s = 4, double lead_s = 4,
                  double rhythm_s = 0) {
    const fs::path f = root / name;
    fs::create_directories(f);
    test::write_bytes(f / "notes.mid", fixture_midi(name));
    test::write_text(f / "song.ini", "[song]\nname = " + name + "\nartist = Test\ndelay = 500\n");
    test::write_stand_in_ogg(f / "song.ogg", backing_s);
    if (lead_s > 0) test::write_stand_in_ogg(f / "guitar.ogg", lead_s);
    if (rhythm_s > 0) test::write_stand_in_ogg(f / "rhythm.ogg", rhythm_s);
    return f;
  }
  Game& game(TestGame& tg) {
    tg.make();
    tg.game->songs.scan({root});
    return *tg.game;
  }
  // Starts the library's first song at a difficulty on the first frame and plays to the results.
  int play(TestGame& tg, Difficulty d, int max_frames = 600) {
    Game& g = *tg.game;
    g.before_first_frame = [&g, d] {
      std::string why;
      EXPECT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], d, &why)) << why;
    };
    tg.start();
    for (int i = 0; i < max_frames; ++i) {
      tg.frame();
      if (tg.rt().screen().name == "RoomResumen") return i + 1;
    }
    return -1;
  }
  fs::path root;
};

TEST_F(ImportedPlay, EveryNoteReachesTheHitLineAtItsTimeInTheSong) {
  folder("one");
  GameOptions o;
  o.autoplay = true;
  TestGame tg(o);
  tg.enable_trace();
  game(tg);
  ASSERT_GT(play(tg, Difficulty::kExpert), 0);
  // Created at y = -t * velocidad and moving 24 units a frame at 30 frames a second.
  std::vector<std::pair<int, double>> arrivals;
  for (const std::string& line : tg.trace_with({"\"event\":\"create\"", "\"type\":\"Nota"})) {
    const int lane = line.find("\"Nota2\"") != std::string::npos   ? 2
                     : line.find("\"Nota3\"") != std::string::npos ? 3
                                                                   : 1;
    const double y = std::stod(line.substr(line.find("\"y\":") + 4));
    arrivals.emplace_back(lane, (720 - y) / (24 * 30));
  }
  std::sort(arrivals.begin(), arrivals.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  ASSERT_EQ(arrivals.size(), kFolded.size());
  for (size_t i = 0; i < arrivals.size(); ++i) {
    EXPECT_EQ(arrivals[i].first, kFolded[i].first) << i;
    EXPECT_NEAR(arrivals[i].second, kFolded[i].second, 1e-9) << i;
  }
  // The bot hits every folded note, and the play's best goes under the song's own section.
  const SongInfo& s = tg.game->songs.songs()[0];
  EXPECT_EQ(tg.G().Cancion, kCancionImportada);
  EXPECT_EQ(tg.G().Notas, 6);
  EXPECT_EQ(tg.G().ContadorAciertos, 6);
  const auto* marcador = static_cast<const Marcador*>(tg.rt().first(kMarcador));
  ASSERT_TRUE(marcador);
  EXPECT_EQ(marcador->title, "one");  // the results name the song
  tg.platform->ini().open("Canciones.ini");
  EXPECT_EQ(tg.platform->ini().read_real(s.section(Difficulty::kExpert), "aciertos", -1), 6);
  tg.platform->ini().close();
}

TEST_F(ImportedPlay, EachDifficultysBestScoreIsStoredApart) {
  // The bot hits all six expert notes (600 points) and holds the opening chord's two sustains of
  // half a beat each to their end (a beat of sustain points at 1x), then hits both easy ones
  // (200): each best under the song's section for its difficulty in scores.ini, "Canciones.ini"
  // with its hit counts alone.
  const int expert = 600 + kSustainPointsPerBeat;
  folder("one");
  GameOptions o;
  o.autoplay = true;
  TestGame tg(o);
  Game& g = game(tg);
  ASSERT_GT(play(tg, Difficulty::kExpert), 0);
  EXPECT_EQ(g.play.score.score, expert);
  EXPECT_TRUE(g.play.new_best_score);
  std::string why;
  ASSERT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], Difficulty::kEasy, &why)) << why;
  for (int i = 0; i < 600 && tg.rt().screen().name == "RoomResumen"; ++i) tg.frame();
  for (int i = 0; i < 600 && tg.rt().screen().name != "RoomResumen"; ++i) tg.frame();
  ASSERT_EQ(tg.rt().screen().name, "RoomResumen");
  EXPECT_EQ(g.play.score.score, 200);
  EXPECT_TRUE(g.play.new_best_score);  // a best of its own, not against the expert one
  const SongInfo& s = g.songs.songs()[0];
  IniStore& ini = tg.platform->ini();
  ini.open("scores.ini");
  EXPECT_EQ(ini.read_real(s.section(Difficulty::kExpert), "score", 0), expert);
  EXPECT_EQ(ini.read_real(s.section(Difficulty::kEasy), "score", 0), 200);
  ini.close();
  for (const IniEntry& e : ini.peek("Canciones.ini")) EXPECT_EQ(e.key, "aciertos") << e.section;
}

TEST_F(ImportedPlay, TheLeadFollowsTheHitsAndTheBackingRecordingsStartTogether) {
  folder("one", 4, 4, 4);
  GameOptions o;
  o.autoplay = true;
  TestGame tg(o);
  tg.enable_trace();
  game(tg);
  const int lead = kImportedSoundBase, rhythm = lead + 1, song = lead + 2;
  std::vector<double> lead_gain_after_hits;
  Game& g = *tg.game;
  g.before_first_frame = [&g] {
    IniciarCancionImportada(g, g.songs.songs()[0], Difficulty::kExpert, nullptr);
  };
  tg.start();
  for (int i = 0; i < 200 && tg.rt().screen().name != "RoomResumen"; ++i) {
    const double hits = tg.G().ContadorAciertos;
    tg.frame();
    if (tg.G().ContadorAciertos > hits && tg.audio().find(lead))
      lead_gain_after_hits.push_back(tg.audio().find(lead)->gain);
  }
  EXPECT_EQ(lead_gain_after_hits, std::vector<double>(5, 1.0));  // the chord is one frame
  // The backing's recordings (in name order) and the lead start in one frame, the lead silent.
  const auto plays = tg.trace_with({"\"event\":\"audio.play\"", "\"sound\":\"slot20"});
  ASSERT_EQ(plays.size(), 3u);
  for (const auto& [i, id] : std::map<int, int>{{0, rhythm}, {1, song}, {2, lead}}) {
    EXPECT_NE(plays[static_cast<size_t>(i)].find("slot" + std::to_string(id)), std::string::npos);
    EXPECT_EQ(plays[static_cast<size_t>(i)].substr(0, 12), plays[0].substr(0, 12));
  }
  const auto gains = tg.trace_with({"\"event\":\"audio.gain\""});
  ASSERT_FALSE(gains.empty());
  EXPECT_NE(gains[0].find("\"sound\":\"slot2000\",\"gain\":0"), std::string::npos) << gains[0];
}

TEST_F(ImportedPlay, ThePlayLastsAsLongAsAnyBackingRecording) {
  const struct {
    double song_s, rhythm_s, lead_s;
    double ends_s;
  } cases[] = {{4, 0, 4, 4}, {3, 6, 4, 6}, {6, 3, 2, 6}, {4, 0, 0, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ends_s);
    std::error_code ec;
    fs::remove_all(root / "one", ec);
    folder("one", c.song_s, c.lead_s, c.rhythm_s);
    TestGame tg;
    game(tg);
    const int frames = play(tg, Difficulty::kExpert);
    // The end test sees the recording gone in the frame after it ended.
    EXPECT_NEAR(frames / 30.0, c.ends_s, 0.1) << frames;
    // Without guitar.ogg hits still count, and no lead is named.
    if (c.lead_s == 0) {
      EXPECT_FALSE(tg.G().Guitarras);
    }
  }
}

TEST_F(ImportedPlay, ABuiltInSongAfterAnImportedOneHasNoExtraBacking) {
  folder("one", 4, 4, 4);
  GameOptions o;
  o.first_screen = "Menu2";
  TestGame tg(o);
  Game& g = game(tg);
  tg.start();
  ASSERT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], Difficulty::kExpert, nullptr));
  EXPECT_EQ(tg.G().PistasExtra.size(), 1u);
  // A song-select page clears them with the other recordings.
  tg.frame();
  tg.frame(TestGame::back_key());
  tg.game->rt.goto_screen("room1");
  tg.frame();
  EXPECT_EQ(tg.rt().screen().name, "room1");
  EXPECT_TRUE(tg.G().PistasExtra.empty());
  ASSERT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], Difficulty::kExpert, nullptr));
  IniciarCancion(g, *find_song(3));
  EXPECT_TRUE(tg.G().PistasExtra.empty());
  EXPECT_TRUE(tg.G().PartituraImportada.empty());
  EXPECT_TRUE(tg.G().SeccionImportada.empty());
}

TEST_F(ImportedPlay, ASongThatCannotPlayDoesNotStart) {
  const fs::path f = folder("one");
  TestGame tg;
  Game& g = game(tg);
  const SongInfo& s = g.songs.songs()[0];
  std::string why;
  EXPECT_FALSE(IniciarCancionImportada(g, s, Difficulty::kMedium, &why));
  EXPECT_EQ(why, "no medium part");
  test::write_text(f / "notes.mid", "broken since");  // changed after the search
  EXPECT_FALSE(IniciarCancionImportada(g, s, Difficulty::kExpert, &why));
  EXPECT_NE(why.find("not a MIDI file"), std::string::npos) << why;
  EXPECT_EQ(tg.G().Cancion, 0);
}

// Type names of the live entities, counted.
std::map<std::string, int> on_screen(TestGame& tg) {
  std::map<std::string, int> out;
  for (const Entity* e : tg.rt().live_entities()) out[e->info().name]++;
  return out;
}

void release_on(TestGame& tg, double x, double y) {
  tg.frame(TestGame::down(0, x, y));
  tg.frame(TestGame::up(0, x, y));
}

// The entities of a type that are shown.
int shown(TestGame& tg, int type) {
  int n = 0;
  tg.rt().for_each(type, [&](Entity& e) { n += e.visible ? 1 : 0; });
  return n;
}
// The first row of the imported songs' page.
constexpr double kRow0X = 240, kRow0Y = 207;

TEST_F(ImportedPlay, Menu2LeadsOnToThePagesOfImportedSongsOnlyWhenThereAreAny) {
  GameOptions o;
  o.first_screen = "Menu2";
  TestGame plain(o, {}, "plain");
  plain.make();
  plain.start();
  const auto without = on_screen(plain);
  EXPECT_EQ(without.count("FlechaDerecha"), 0u);
  release_on(plain, 420, 760);
  EXPECT_EQ(plain.rt().screen().name, "Menu2");

  for (int i = 0; i < 8; ++i) folder("song" + std::to_string(i));
  TestGame tg(o);
  game(tg);
  tg.start();
  auto with = on_screen(tg);
  EXPECT_EQ(with["FlechaDerecha"], 1);
  with.erase("FlechaDerecha");
  EXPECT_EQ(with, without);  // Menu2 as it always is, and the arrow

  release_on(tg, 420, 760);
  EXPECT_EQ(tg.rt().screen().name, "MenuImportadas");
  EXPECT_EQ(tg.G().Room, "MenuImportadas");
  EXPECT_EQ(shown(tg, kMiniaturaImportada), 6);
  EXPECT_EQ(shown(tg, kFlechaImportadasDer), 1);
  release_on(tg, 420, 760);  // the second page: two songs, no arrow on
  EXPECT_EQ(tg.G().PaginaImportadas, 1);
  EXPECT_EQ(shown(tg, kMiniaturaImportada), 2);
  EXPECT_EQ(shown(tg, kFlechaImportadasDer), 0);
  release_on(tg, 420, 760);
  EXPECT_EQ(tg.G().PaginaImportadas, 1);
  // Song select, entered again from elsewhere, leads to the page last shown.
  tg.frame(TestGame::back_key());
  EXPECT_EQ(tg.rt().screen().name, "room0");
  tg.game->rt.goto_screen("Menu2");
  tg.frame();
  release_on(tg, 420, 760);
  EXPECT_EQ(tg.rt().screen().name, "MenuImportadas");
  EXPECT_EQ(tg.G().PaginaImportadas, 1);
  release_on(tg, 60, 760);
  EXPECT_EQ(tg.G().PaginaImportadas, 0);
  EXPECT_EQ(tg.rt().screen().name, "MenuImportadas");
  release_on(tg, 60, 760);
  EXPECT_EQ(tg.rt().screen().name, "Menu2");
  release_on(tg, 420, 760);
  tg.frame(TestGame::back_key());
  EXPECT_EQ(tg.rt().screen().name, "room0");
}

TEST_F(ImportedPlay, AThumbnailPlaysItsDifficultyAndShowsItsBestNextTime) {
  folder("one");
  GameOptions o;
  o.first_screen = "MenuImportadas";
  o.autoplay = true;
  TestGame tg(o);
  game(tg);
  tg.start();
  auto thumb = [&] { return static_cast<MiniaturaImportada*>(tg.rt().first(kMiniaturaImportada)); };
  ASSERT_TRUE(thumb());
  // Easy is chosen at first; the song has easy and expert, and plays the nearest it has.
  const std::vector<std::pair<double, Difficulty>> steps = {
      {1, Difficulty::kEasy},  {2, Difficulty::kEasy}, {3, Difficulty::kExpert},
      {0, Difficulty::kEasy},  {1, Difficulty::kEasy}, {2, Difficulty::kEasy},
      {3, Difficulty::kExpert}};
  EXPECT_EQ(thumb()->dificultad, Difficulty::kEasy);
  for (const auto& [chosen, plays] : steps) {
    release_on(tg, 240, 760);
    EXPECT_EQ(tg.G().DificultadImportadas, chosen);
    EXPECT_EQ(thumb()->dificultad, plays);
  }
  EXPECT_EQ(thumb()->avanceBarra, 0);
  EXPECT_EQ(thumb()->mejorPuntos, 0);
  // The first tap picks the song, the second starts it.
  tg.frame(TestGame::down(0, kRow0X, kRow0Y));
  tg.frame(TestGame::up(0, kRow0X, kRow0Y));
  EXPECT_EQ(tg.rt().screen().name, "MenuImportadas");
  tg.frame(TestGame::down(0, kRow0X, kRow0Y));
  EXPECT_EQ(tg.rt().screen().name, "room3");
  for (int i = 0; i < 300 && tg.rt().screen().name != "RoomResumen"; ++i) tg.frame();
  EXPECT_EQ(tg.G().ContadorAciertos, 6);
  const int64_t score = tg.game->play.score.score;
  EXPECT_GT(score, 0);
  // Back on the page, the bar shows six of six, and the play's values are cleared as on the
  // other song-select pages.
  tg.frame(TestGame::back_key());
  EXPECT_EQ(tg.rt().screen().name, "MenuImportadas");
  tg.game->rt.goto_screen("MenuImportadas");
  tg.G().PistasExtra = {1, 2};
  tg.G().Cancion = kCancionImportada;
  tg.frame();
  ASSERT_TRUE(thumb());
  EXPECT_EQ(tg.G().Room, "MenuImportadas");
  EXPECT_EQ(tg.G().Cancion, 0);
  EXPECT_FALSE(tg.G().Pista);
  EXPECT_FALSE(tg.G().Guitarras);
  EXPECT_TRUE(tg.G().PistasExtra.empty());
  EXPECT_EQ(tg.G().ContadorAciertos, 0);
  EXPECT_EQ(tg.G().AvanceAcierto, -192);
  EXPECT_EQ(thumb()->dificultad, Difficulty::kExpert);
  EXPECT_EQ(thumb()->avance, 6);
  EXPECT_EQ(thumb()->avanceBarra, MiniaturaImportada::kBarWidth);
  // And the play's score, at the artist line's end.
  EXPECT_EQ(thumb()->mejorPuntos, static_cast<double>(score));
  tg.renderer().set_recording(true);
  tg.frame();
  bool drawn = false;
  for (const auto& c : tg.renderer().calls_named("text_2d"))
    drawn = drawn || c.text == "BEST " + grouped(score);
  EXPECT_TRUE(drawn);
  // Not at a difficulty the song has no best for.
  release_on(tg, 240, 760);
  EXPECT_EQ(thumb()->dificultad, Difficulty::kEasy);
  EXPECT_EQ(thumb()->mejorPuntos, 0);
}

TEST_F(ImportedPlay, AnUnplayableSongIsShownAndStartsNothing) {
  const fs::path f = folder("broken");
  test::write_text(f / "notes.mid", "nope");
  GameOptions o;
  o.first_screen = "MenuImportadas";
  TestGame tg(o);
  game(tg);
  tg.renderer().set_recording(true);
  tg.start();
  auto* t = static_cast<MiniaturaImportada*>(tg.rt().first(kMiniaturaImportada));
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->dificultad);
  for (int i = 0; i < 2; ++i) {
    tg.frame(TestGame::down(0, kRow0X, kRow0Y));
    tg.frame(TestGame::up(0, kRow0X, kRow0Y));
  }
  EXPECT_EQ(tg.rt().screen().name, "MenuImportadas");
  // The reason stands in the row.
  std::string text;
  for (const auto& c : tg.renderer().calls()) text += c.text + " ";
  EXPECT_NE(text.find("CANNOT PLAY: notes.mid:"), std::string::npos) << text;
}

TEST(ImportPages, CoverTextWrapsAndEndsInDots) {
  auto fits = [](size_t n) { return [n](const std::string& s) { return s.size() <= n; }; };
  using W = std::vector<std::string>;
  EXPECT_EQ(MiniaturaImportada::wrap("Escape from chaosland", fits(14), 3),
            (W{"Escape from", "chaosland"}));
  EXPECT_EQ(MiniaturaImportada::wrap("Internal Degeneration", fits(12), 1), (W{"Internal..."}));
  // A word too long for its line is cut, and the text ends there.
  EXPECT_EQ(MiniaturaImportada::wrap("Supercalifragilistic and more", fits(8), 2), (W{"Super..."}));
  EXPECT_EQ(MiniaturaImportada::wrap("", fits(8), 2), W{});
  EXPECT_EQ(FondoImportadas::heading(1, 14, false), "YOUR SONGS 7-12 OF 14");
  EXPECT_EQ(FondoImportadas::heading(2, 14, false), "YOUR SONGS 13-14 OF 14");
  EXPECT_EQ(FondoImportadas::heading(0, 3, true), "1-3 OF 3 FOUND");
  EXPECT_EQ(FondoImportadas::heading(0, 0, true), "NO SONG FOUND");
}

TEST_F(ImportedPlay, ASongWhoseChartNoLongerReadsAtTheFirstFrameEndsTheRun) {
  folder("one");
  TestGame tg;
  Game& g = game(tg);
  // Read when the library was scanned, gone when the song starts.
  fs::remove(root / "one" / "notes.mid");
  bool failed = false;
  start_imported_at_first_frame(g, 0, Difficulty::kExpert, &failed);
  tg.start();
  LoopLimits limits;
  limits.until = "RoomResumen";
  limits.frames = 10000;
#ifndef __EMSCRIPTEN__  // standard error cannot be captured under node
  ::testing::internal::CaptureStderr();
#endif
  const uint64_t frames = run_frames(g, limits);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(g.rt.ended());
  EXPECT_EQ(frames, 1u);
#ifndef __EMSCRIPTEN__
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("trifret: the song cannot start: ", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
#endif
}

}  // namespace
}  // namespace tf
