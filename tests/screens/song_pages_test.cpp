// The pages of imported songs as a player uses them: the order, the search (keys and the on-screen
// keyboard), the preview and the two taps, the page and difficulty kept after a play and into the
// next run, a layout that fits a small phone, and labels kept within bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "screens/import_pages.hpp"
#include "songs/miniatura_importada.hpp"
#include "store/best_scores.hpp"
#include "tests/songs/song_fixtures.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace song_pages;
using test::MidiTrack;
using test::TestGame;

InputFrame key(const char* name) {
  InputFrame in;
  in.buttons.push_back({ButtonEvent::Device::kKey, true, name});
  return in;
}

void release_on(TestGame& tg, double x, double y) {
  tg.frame(TestGame::down(0, x, y));
  tg.frame(TestGame::up(0, x, y));
}
void tap(TestGame& tg, double x, double y) {
  release_on(tg, x, y);
}

constexpr double kBarY = (kBarTop + kBarBottom) / 2;
constexpr double kSearchX = (kSearchX1 + kSearchX2) / 2, kSortX = (kSortX1 + kSortX2) / 2;
double row_y(int row) {
  return kRowsTop + row * kRowPitch + kRowHeight / 2;
}
// The centre of the on-screen keyboard's key at a column and row.
std::pair<double, double> key_at(int column, int row) {
  return {column * kKeyW + kKeyW / 2, kKeysTop + row * kKeyH + kKeyH / 2};
}

struct SongPages : ::testing::Test {
  SongPages() : root(test::temp_dir("pages")) {}
  ~SongPages() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A song of n expert notes, `gap` ticks apart (480 a half second), with a backing of `seconds`.
  fs::path add(const std::string& name, const std::string& artist, double seconds, int n = 4,
               uint32_t gap = 480) {
    const fs::path f = root / name;
    fs::create_directories(f);
    MidiTrack t;
    t.meta(0, 0x01, name).name("PART GUITAR");  // the text makes each chart a song of its own
    for (int i = 0; i < n; ++i) t.on(i == 0 ? 480 : gap, 96 + i % 2);
    t.end();
    test::write_bytes(f / "notes.mid", test::midi_file(0, 480, {t}));
    test::write_text(f / "song.ini", "[song]\nname = " + name + "\nartist = " + artist + "\n");
    test::write_stand_in_ogg(f / "song.ogg", seconds);
    return f;
  }
  // Three songs whose orders all differ.
  void three() {
    add("Bravo", "Zed", 30, 4, 480);      // 4 notes over 1.5 s
    add("alpha", "Mike", 90, 8, 240);     // 8 over 1.75 s
    add("Charlie", "Adams", 60, 3, 960);  // 3 over 2 s
  }
  void many(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "song %02d", i);
      add(name, "Band", 10);
    }
  }
  Game& open(TestGame& tg, const char* screen = "MenuImportadas") {
    tg.opts.first_screen = screen;
    tg.make();
    tg.game->songs.scan({root});
    tg.start();
    return *tg.game;
  }
  // The titles on the rows, top to bottom.
  static std::vector<std::string> rows(TestGame& tg) {
    std::vector<std::string> out;
    tg.rt().for_each(kMiniaturaImportada, [&](Entity& e) {
      const auto& m = static_cast<MiniaturaImportada&>(e);
      if (m.cancion >= 0)
        out.push_back(tg.game->songs.songs()[static_cast<size_t>(m.cancion)].name);
    });
    return out;
  }
  static const FondoImportadas& page(TestGame& tg) {
    return *static_cast<const FondoImportadas*>(tg.rt().first(kFondoImportadas));
  }
  fs::path root;
};

using Names = std::vector<std::string>;

TEST_F(SongPages, TheOrderButtonStepsThroughTitleArtistLengthAndDifficulty) {
  three();
  TestGame tg;
  open(tg);
  const Names orders[] = {
      {"alpha", "Bravo", "Charlie"},  // title, either case alike
      {"Charlie", "alpha", "Bravo"},  // artist: Adams, Mike, Zed
      {"Bravo", "Charlie", "alpha"},  // length: 30, 60, 90 s
      {"Charlie", "Bravo", "alpha"},  // notes a second: 1.5, 2.7, 4.6
      {"alpha", "Bravo", "Charlie"},
  };
  for (const Names& want : orders) {
    EXPECT_EQ(rows(tg), want);
    release_on(tg, kSortX, kBarY);
  }
}

TEST_F(SongPages, TypingNarrowsTheListAtEveryKeyOnTheFrameOfTheKey) {
  three();
  add("Bright Lights", "Charlie Band", 20);
  TestGame tg;
  open(tg);
  tg.renderer().set_recording(true);
  const auto titles_drawn = [&] {
    Names out;
    for (const auto& c : tg.renderer().calls_named("text_2d")) out.push_back(c.text);
    return out;
  };
  const struct {
    const char* key;
    Names rows;
  } steps[] = {
      {"B", {"Bravo", "Bright Lights"}},  // in a title
      {"R", {"Bravo", "Bright Lights"}},
      {"I", {"Bright Lights"}},
      {"Space", {"Bright Lights"}},
      {"C", {"Bright Lights"}},  // each word anywhere in the title or the artist
      {"X", {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.key);
    tg.frame(key(s.key));
    EXPECT_EQ(rows(tg), s.rows);
    // On the screen in that very frame.
    const Names drawn = titles_drawn();
    for (const std::string& title : s.rows)
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), title), drawn.end()) << title;
  }
  EXPECT_EQ(tg.game->song_list.query(), "bri cx");
  EXPECT_EQ(titles_drawn().front(), "NO SONG FOUND");
  // The back key takes back what was typed, a character at a time, then leaves.
  for (int i = 0; i < 6; ++i) tg.frame(TestGame::back_key());
  EXPECT_EQ(rows(tg).size(), 4u);
  EXPECT_EQ(tg.rt().screen().name, "MenuImportadas");
  tg.frame(TestGame::back_key());
  EXPECT_EQ(tg.rt().screen().name, "room0");
}

TEST_F(SongPages, TheOnScreenKeyboardTypesErasesAndCloses) {
  three();
  TestGame tg;
  open(tg);
  tap(tg, kSearchX, kBarY);
  EXPECT_TRUE(page(tg).teclado);
  const auto press = [&](int column, int row) {
    const auto [x, y] = key_at(column, row);
    tap(tg, x, y);
  };
  press(2, 0);  // C
  press(7, 0);  // H
  EXPECT_EQ(tg.game->song_list.query(), "ch");
  EXPECT_EQ(rows(tg), (Names{"Charlie"}));
  press(6, 4);  // DEL
  EXPECT_EQ(tg.game->song_list.query(), "c");
  // What lies under the keyboard takes no tap meanwhile: there the difficulty button is the space
  // key.
  tap(tg, 240, kArrowY);
  EXPECT_EQ(tg.game->song_list.difficulty(), Difficulty::kEasy);
  EXPECT_EQ(tg.game->song_list.query(), "c ");
  press(7, 4);  // DONE
  EXPECT_FALSE(page(tg).teclado);
  EXPECT_EQ(rows(tg), (Names{"Charlie"}));
  // Open again, the back key closes it first.
  tap(tg, kSearchX, kBarY);
  tg.frame(TestGame::back_key());
  EXPECT_FALSE(page(tg).teclado);
  EXPECT_EQ(tg.game->song_list.query(), "c ");
  EXPECT_EQ(TecladoImportadas::key_label(4, 4), "SPACE");
  EXPECT_EQ(TecladoImportadas::key_at(5, 4), ' ');
}

TEST_F(SongPages, AFirstTapPreviewsSoftlyAndASecondStarts) {
  const fs::path with_preview = add("alpha", "Mike", 90);
  test::write_stand_in_ogg(with_preview / "preview.ogg", 20);
  const fs::path placed = add("Bravo", "Zed", 60);
  test::write_text(placed / "song.ini", "[song]\nname = Bravo\npreview_start_time = 12500\n");
  add("Charlie", "Adams", 90);
  TestGame tg;
  tg.enable_trace();
  open(tg);
  const auto previews = [&] { return tg.trace_with({"\"audio.play\"", "slot1999"}); };
  struct Case {
    int row;
    const char* from_us;  // where the preview starts in its recording
  };
  // preview.ogg from its start; a section of the backing where song.ini says, or a third in.
  const Case cases[] = {
      {0, "\"from_us\":0"}, {1, "\"from_us\":12500000"}, {2, "\"from_us\":30000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const size_t before = previews().size();
    tap(tg, 240, row_y(c.row));
    EXPECT_EQ(tg.rt().screen().name, "MenuImportadas");
    const auto now = previews();
    ASSERT_EQ(now.size(), before + 1);
    EXPECT_NE(now.back().find(c.from_us), std::string::npos) << now.back();
    EXPECT_TRUE(tg.audio().is_playing(kPreviewSound));
    EXPECT_EQ(tg.audio().find(kPreviewSound)->gain, kPreviewGain);
  }
  EXPECT_EQ(tg.trace_with({"\"audio.stop\"", "slot1999"}).size(), 2u);  // each for the next
  EXPECT_EQ(tg.trace_with({"\"audio.gain\"", "slot1999"}).size(), 3u);
  // A section of the backing is heard again from its start after half a minute.
  tg.frames(static_cast<int>(kPreviewSeconds * 30));
  EXPECT_EQ(previews().size(), 4u);
  // The second tap on the song starts it, and the preview ends.
  tg.frame(TestGame::down(0, 240, row_y(2)));
  EXPECT_EQ(tg.rt().screen().name, "room3");
  EXPECT_FALSE(tg.audio().is_playing(kPreviewSound));
}

TEST_F(SongPages, ThePreviewKeepsToTheMusicVolume) {
  add("alpha", "Mike", 90);
  TestGame tg;
  std::ofstream(tg.save / "settings.ini") << "[sound]\nmusic=50\n";
  open(tg);
  tap(tg, 240, row_y(0));
  ASSERT_TRUE(tg.audio().is_playing(kPreviewSound));
  EXPECT_DOUBLE_EQ(tg.audio().find(kPreviewSound)->gain, kPreviewGain * 0.5);
}

TEST_F(SongPages, APreviewThatCannotSoundIsNotTriedAgainAtEveryFrame) {
  const fs::path f = add("alpha", "Mike", 90);
  // The first page of a recording and nothing after: it has no length to play.
  std::string head;
  {
    test::write_stand_in_ogg(f / "preview.ogg", 20);
    std::ifstream in(f / "preview.ogg", std::ios::binary);
    head.assign(std::istreambuf_iterator<char>(in), {});
  }
  test::write_text(f / "preview.ogg", head.substr(0, 58) + std::string(40, 'x'));
  TestGame tg;
  tg.enable_trace();
  open(tg);
  tap(tg, 240, row_y(0));
  tg.frames(10);
  EXPECT_EQ(tg.trace_with({"\"audio.play\"", "slot1999"}).size(), 1u);
  EXPECT_EQ(tg.game->song_list.picked(), tg.game->songs.songs()[0].id);  // still picked
}

TEST_F(SongPages, MenuAfterAPlayReturnsToItsPageWithTheDifficulty) {
  many(8);
  TestGame tg;
  tg.opts.autoplay = true;
  open(tg);
  release_on(tg, kRightArrowX, kArrowY);  // page 2
  release_on(tg, 240, kArrowY);           // medium
  ASSERT_EQ(tg.game->song_list.page(), 1);
  ASSERT_EQ(rows(tg), (Names{"song 06", "song 07"}));
  tap(tg, 240, row_y(1));
  tg.frame(TestGame::down(0, 240, row_y(1)));
  ASSERT_EQ(tg.rt().screen().name, "room3");
  for (int i = 0; i < 900 && tg.rt().screen().name != "RoomResumen"; ++i) tg.frame();
  ASSERT_EQ(tg.rt().screen().name, "RoomResumen");
  release_on(tg, 240, 405);  // Menu
  ASSERT_EQ(tg.rt().screen().name, "MenuImportadas");
  EXPECT_EQ(tg.game->song_list.page(), 1);
  EXPECT_EQ(tg.game->song_list.difficulty(), Difficulty::kMedium);
  EXPECT_EQ(rows(tg), (Names{"song 06", "song 07"}));
  tg.frame();
  EXPECT_TRUE(page(tg).previewing.empty());  // not heard again before a tap
  // The best just made shows on its row.
  const auto* played = static_cast<MiniaturaImportada*>(tg.rt().first(kMiniaturaImportada));
  tg.rt().for_each(kMiniaturaImportada, [&](Entity& e) {
    if (static_cast<MiniaturaImportada&>(e).fila == 1)
      played = static_cast<MiniaturaImportada*>(&e);
  });
  EXPECT_EQ(played->avanceBarra, MiniaturaImportada::kBarWidth);
}

TEST_F(SongPages, TheOrderDifficultyAndPageAreThereAtTheNextRun) {
  many(8);
  fs::path kept;
  {
    TestGame tg;
    open(tg);
    release_on(tg, kSortX, kBarY);          // artist
    release_on(tg, 240, kArrowY);           // medium
    release_on(tg, kRightArrowX, kArrowY);  // page 2
    tg.frame(key("7"));                     // a search is not kept, the page of its songs is
    release_on(tg, kLeftArrowX, kArrowY);   // leaves for Menu2 with it
    ASSERT_EQ(tg.rt().screen().name, "Menu2");
    kept = test::temp_dir("kept") / kSongListFile;
    fs::copy_file(tg.save / kSongListFile, kept);
  }
  const struct {
    const char* what;
    std::string file;  // empty: the one kept
    SongSort sort;
    Difficulty difficulty;
    int page;
  } cases[] = {
      {"kept", "", SongSort::kArtist, Difficulty::kMedium, 1},
      {"nonsense", "[song_list]\nsort=7\ndifficulty=-1\npage=abc\n", SongSort::kTitle,
       Difficulty::kEasy, 0},
      {"a page past the last", "[song_list]\npage=40\n", SongSort::kTitle, Difficulty::kEasy, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame tg;
    if (c.file.empty()) {
      fs::copy_file(kept, tg.save / kSongListFile);
    } else {
      test::write_text(tg.save / kSongListFile, c.file);
    }
    open(tg);
    EXPECT_EQ(tg.game->song_list.sort(), c.sort);
    EXPECT_EQ(tg.game->song_list.difficulty(), c.difficulty);
    EXPECT_EQ(tg.game->song_list.page(), c.page);
    EXPECT_EQ(tg.G().PaginaImportadas, c.page);
  }
  fs::remove_all(kept.parent_path());
}

TEST_F(SongPages, NoTextUnder12CssPixelsNoControlUnder44NothingOverTheBanner) {
  add("The Incredibly Long Title Of A Song That Never Seems To End At All",
      "An Artist Whose Name Is Also Rather Long Indeed, And Then Some More", 200);
  add("Supercalifragilisticexpialidociouslyandthensome", "Someone", 200);
  const fs::path broken = add("Broken", "Nobody", 20);
  test::write_text(broken / "notes.mid", "not a chart at all, and a long reason to show for it");
  many(3);
  TestGame tg;
  open(tg);
  // The long artist's song has a best score, drawn at the end of the artist's line.
  for (const SongInfo& s : tg.game->songs.songs()) {
    if (s.artist.rfind("An Artist", 0) != 0) continue;
    for (int d = 0; d < kDifficulties; ++d)
      record_best_score(tg.game->ini, s.section(static_cast<Difficulty>(d)), 123456789);
  }
  for (int d = 0; d < kDifficulties; ++d) release_on(tg, 240, kArrowY);  // the rows read it
  tg.renderer().set_recording(true);
  // On a 360 x 640 phone a unit is 0.75 of a CSS pixel: 12 pixels of text are 16 units of em,
  // 44 pixels of control 58.7 units.
  constexpr double kCss = 360.0 / 480.0;
  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    tg.frame();
    for (const auto& c : tg.renderer().calls_named("text_2d")) {
      const double x = c.args[0], y = c.args[1], scale = c.args[2];
      EXPECT_GE(scale * kFontEm * kCss, 12) << c.text;
      EXPECT_GE(y, kBannerBottom) << c.text;
      EXPECT_GE(x, 0) << c.text;
      EXPECT_LE(x + tg.renderer().text_width(c.text) * scale, kRowX2) << c.text;
    }
    // Texts on one line do not run into each other.
    const auto texts = tg.renderer().calls_named("text_2d");
    bool best_drawn = false;
    for (const auto& a : texts) {
      best_drawn = best_drawn || a.text == "BEST 123,456,789";
      for (const auto& b : texts) {
        if (&a == &b || a.args[1] != b.args[1] || a.args[0] > b.args[0]) continue;
        EXPECT_LE(a.args[0] + tg.renderer().text_width(a.text) * a.args[2], b.args[0])
            << a.text << " | " << b.text;
      }
    }
    EXPECT_TRUE(best_drawn);
    for (const auto& c : tg.renderer().calls_named("rect")) {
      EXPECT_GE(std::min(c.args[1], c.args[3]), kBannerBottom);
    }
    for (Entity* e : tg.rt().live_entities()) {
      if (!tg.rt().has_shape(*e)) continue;
      const Rect r = tg.rt().world_shape(*e);
      EXPECT_GE((r.x2 - r.x1) * kCss, 44) << e->info().name;
      EXPECT_GE((r.y2 - r.y1) * kCss, 44) << e->info().name;
      EXPECT_GE(r.y1, kBannerBottom) << e->info().name;
    }
  };
  check("the list");
  tap(tg, kSearchX, kBarY);
  check("with the keyboard");
  EXPECT_GE(kKeyW * kCss, 44);
  EXPECT_GE(kKeyH * kCss, 44);
  // Nothing of the page under the browser's + SONGS button.
  for (const auto& c : tg.renderer().calls_named("text_2d")) {
    if (c.args[1] < kBarBottom) {
      EXPECT_LE(c.args[0] + tg.renderer().text_width(c.text) * c.args[2], kAddSongsX1) << c.text;
    }
  }
}

TEST_F(SongPages, EveryTextOfThePageHasItsSpanish) {
  three();
  const fs::path broken = add("Broken", "Nobody", 20);
  test::write_text(broken / "notes.mid", "not a chart");
  TestGame tg;
  std::ofstream(tg.save / "settings.ini") << "[ui]\nlanguage=es\n";
  open(tg);
  // A best score at every difficulty of a song: it is drawn with the language's thousands mark.
  for (int d = 0; d < kDifficulties; ++d)
    record_best_score(tg.game->ini, tg.game->songs.songs()[0].section(static_cast<Difficulty>(d)),
                      12345);
  tg.renderer().set_recording(true);
  std::set<std::string> drawn;
  const auto take = [&] {
    for (const auto& c : tg.renderer().calls_named("text_2d")) drawn.insert(c.text);
  };
  // Every order, every difficulty, a pick with its preview, the keyboard, a search with none found.
  for (int i = 0; i < kSongSorts; ++i) {
    take();
    release_on(tg, kSortX, kBarY);
  }
  for (int i = 0; i < kDifficulties; ++i) {
    take();
    release_on(tg, 240, kArrowY);
  }
  tap(tg, 240, row_y(0));
  take();
  tap(tg, kSearchX, kBarY);
  take();
  tg.frame(key("Q"));
  tg.frame(key("Q"));
  take();
  EXPECT_TRUE(tg.game->texts.missing().empty()) << *tg.game->texts.missing().begin();
  for (const char* spanish : {"BUSCAR", "ORDEN", "DIFICULTAD", "TOCA OTRA VEZ PARA EMPEZAR",
                              "ESPACIO", "NINGUNA CANCIÓN", "RÉCORD 12.345"})
    EXPECT_EQ(drawn.count(spanish), 1u) << spanish;
  bool reason = false;
  for (const std::string& t : drawn) reason = reason || t.rfind("NO SE PUEDE TOCAR:", 0) == 0;
  EXPECT_TRUE(reason);
}

TEST_F(SongPages, ALongTitleStaysOnTheResultsScreen) {
  const std::string titles[] = {
      "Short", "The Incredibly Long Title Of A Song That Never Seems To End At All",
      "Supercalifragilisticexpialidociouslyandthensomeandsomemore"};
  for (const std::string& title : titles) {
    SCOPED_TRACE(title);
    TestGame tg;
    tg.opts.first_screen = "RoomResumen";
    tg.make();
    tg.G().Cancion = kCancionImportada;
    tg.G().TituloImportado = title;
    tg.start();
    tg.renderer().set_recording(true);
    tg.frame();
    bool seen = false;
    for (const auto& c : tg.renderer().calls_named("text_2d")) {
      if (c.args[1] > 260) continue;  // the title stands above the bar
      seen = true;
      EXPECT_GE(c.args[0], 0);
      EXPECT_LE(c.args[0] + tg.renderer().text_width(c.text) * c.args[2], kDesignWidth);
      EXPECT_GE(c.args[2], 0.5);
      if (title == "Short") {
        EXPECT_EQ(c.text, title);
      }
    }
    EXPECT_TRUE(seen);
  }
}

// Labels: a fake decoder that counts, and gives 20 x 10 pixels.
struct Labels : SongPages {
  void labelled(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "song %02d", i);
      const fs::path f = add(name, "Band", 10);
      std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
      test::put32(png, 20);
      test::put32(png, 10);
      png.push_back(static_cast<uint8_t>(i));
      test::write_bytes(f / "label.png", png);
    }
  }
  void decode_with(TestGame& tg) {
    tg.renderer().decoder = [this](const std::string& file, int, int, Pixels& out,
                                   std::string* why) {
      ++decodes;
      if (file.find("song 03") != std::string::npos) {
        *why = "a broken picture";
        return false;
      }
      out.w = 20;
      out.h = 10;
      out.rgba.assign(800, 200);
      return true;
    };
  }
  // Every page, and the most textures alive at any frame.
  size_t page_through(TestGame& tg) {
    size_t most = 0;
    for (int p = 0; p < tg.game->song_list.pages(); ++p) {
      for (int i = 0; i < 2; ++i) {
        tg.frame(i == 0 ? TestGame::down(0, kRightArrowX, kArrowY)
                        : TestGame::up(0, kRightArrowX, kArrowY));
        most = std::max(most, tg.renderer().images().size());
      }
    }
    return most;
  }
  int decodes = 0;
};

TEST_F(Labels, TexturesStayBoundedAndEachLabelIsDecodedOnceAcrossRuns) {
  labelled(60);
  fs::path cache;
  {
    TestGame tg;
    decode_with(tg);
    open(tg);
    EXPECT_LE(page_through(tg), LabelCache::kTexturesKept);
    EXPECT_EQ(tg.game->song_list.page(), 9);  // all ten pages shown
    EXPECT_EQ(decodes, 60);
    EXPECT_EQ(tg.game->labels.decoded(), 59u);  // song 03's picture is broken: its cover shows
    cache = test::temp_dir("labels");
    fs::copy(tg.save / "cache", cache, fs::copy_options::recursive);
  }
  // The next run takes them from the cache folder; a damaged thumbnail, or one of a label changed
  // since, is made anew.
  std::ofstream(cache / "labels" / "x.thumb") << "of no song";
  TestGame tg;
  fs::copy(cache, tg.save / "cache", fs::copy_options::recursive);
  fs::remove_all(cache);
  decode_with(tg);
  tg.make();
  tg.game->songs.scan({root});
  const auto& songs = tg.game->songs.songs();
  const fs::path damaged = tg.save / "cache/labels" / (songs[10].id + ".thumb");
  fs::resize_file(damaged, fs::file_size(damaged) - 1);
  fs::last_write_time(songs[20].label,
                      fs::last_write_time(songs[20].label) + std::chrono::seconds(5));
  decodes = 0;
  tg.opts.first_screen = "MenuImportadas";
  tg.game.reset();
  open(tg);
  EXPECT_LE(page_through(tg), LabelCache::kTexturesKept);
  EXPECT_EQ(decodes, 3);  // songs 10 and 20, and the broken one (said once a run)
  EXPECT_FALSE(fs::exists(tg.save / "cache/labels/x.thumb"));  // of no song: gone
}

TEST_F(Labels, ARowDrawsItsLabelOrItsCover) {
  labelled(6);
  TestGame tg;
  decode_with(tg);
  open(tg);
  tg.renderer().set_recording(true);
  tg.frames(3);
  EXPECT_EQ(decodes, 6);  // each once, the broken one too (and said so once)
  std::vector<std::string> images;
  for (const auto& c : tg.renderer().calls_named("image")) images.push_back(c.text);
  const auto& songs = tg.game->songs.songs();
  for (int i = 0; i < 6; ++i) {
    const bool drawn = std::find(images.begin(), images.end(),
                                 "label:" + songs[static_cast<size_t>(i)].id) != images.end();
    EXPECT_EQ(drawn, i != 3) << i;  // song 03's cover instead
  }
}

}  // namespace
}  // namespace tf
