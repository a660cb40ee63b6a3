// The texts in English and Spanish: the table itself, the language chosen (the system's unless
// settings.ini names one), and a walk over every screen in Spanish in which every text drawn comes
// from the table and every picture with words is its Spanish twin.
#include "core/texts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "core/click_track.hpp"
#include "core/sounds.hpp"
#include "gameplay/pausa.hpp"
#include "screens/calibration.hpp"
#include "screens/settings_panel.hpp"
#include "songs/catalogue.hpp"
#include "tests/screens/menu_helpers.hpp"
#include "tests/songs/song_fixtures.hpp"

namespace tf::test {
namespace {

size_t holes(std::string_view s) {
  size_t n = 0;
  for (size_t at = s.find("{}"); at != std::string_view::npos; at = s.find("{}", at + 2)) ++n;
  return n;
}

TEST(Texts, EveryRowHasItsSpanishWithTheSamePlacesAndCharactersTheFontDraws) {
  std::set<std::string_view> seen;
  for (size_t i = 0; i < kTextTableSize; ++i) {
    const TextRow& row = kTextTable[i];
    SCOPED_TRACE(std::string(row.en));
    EXPECT_TRUE(seen.insert(row.en).second) << "twice in the table";
    EXPECT_FALSE(row.es.empty());
    EXPECT_EQ(holes(row.en), holes(row.es));
    // The font carries Latin-1 alone: in UTF-8 a byte below 0x80, or 0xC2 or 0xC3 and one more.
    for (size_t k = 0; k < row.es.size(); ++k) {
      const auto b = static_cast<unsigned char>(row.es[k]);
      if (b < 0x80) continue;
      EXPECT_TRUE((b == 0xC2 || b == 0xC3) && k + 1 < row.es.size() &&
                  (static_cast<unsigned char>(row.es[k + 1]) & 0xC0) == 0x80);
      ++k;
    }
  }
}

TEST(Texts, TheLanguageIsTheSettingsOrElseTheSystems) {
  const struct {
    const char* setting;
    const char* system;
    Language want;
  } cases[] = {
      {"", "", Language::kEnglish},      {"", "es", Language::kSpanish},
      {"", "es-ES", Language::kSpanish}, {"", "es_AR.UTF-8", Language::kSpanish},
      {"", "en_GB", Language::kEnglish}, {"", "estonian?", Language::kEnglish},
      {"en", "es", Language::kEnglish},  {"es", "en-US", Language::kSpanish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " / " + c.system);
    TestGame t;
    std::ofstream(t.save / "settings.ini") << "[ui]\nlanguage=" << c.setting << "\n";
    t.scripted->language = c.system;
    t.start();
    EXPECT_EQ(t.game->texts.language(), c.want);
  }
  Texts tr;
  EXPECT_EQ(tr("Paused"), "Paused");
  tr.set_language(Language::kSpanish);
  EXPECT_EQ(tr("Paused"), "En pausa");
  EXPECT_EQ(tr("no such text"), "no such text");  // drawn as it is, and noted
  EXPECT_EQ(tr.missing().count("no such text"), 1u);
  EXPECT_EQ(fill(tr("Taps: {} of {}"), {"3", "16"}), "Toques: 3 de 16");
  EXPECT_EQ(tr.image("btn_play_0"), "btn_play_0_es");
  EXPECT_EQ(tr.image("menu_bg"), "menu_bg");
}

// Every text and picture drawn while the game walks its screens in Spanish.
struct Walk {
  std::vector<std::string> texts;
  std::set<std::string> images;
  void take(HeadlessRenderer& r) {
    bool overlay = false;  // the ad service's own drawing
    for (const DrawCall& c : r.calls()) {
      if (c.name == "begin_overlay") overlay = true;
      if (c.name == "end_overlay") overlay = false;
      if (overlay) continue;
      if (c.name == "text_2d" || c.name == "text") texts.push_back(c.text);
      if (c.name == "image") images.insert(c.text);
    }
  }
};

// The drawn texts that are neither the table's Spanish (a number or a name filled in), nor one
// of the given names, nor without words.
std::set<std::string> unaccounted(const std::vector<std::string>& texts,
                                  const std::vector<std::string>& names) {
  std::vector<std::regex> spanish;
  for (size_t i = 0; i < kTextTableSize; ++i) {
    std::string pattern;
    for (char c : std::string(kTextTable[i].es)) {
      if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
      pattern += c;
    }
    pattern = std::regex_replace(pattern, std::regex(R"(\\\{\\\})"), ".*");
    spanish.emplace_back(pattern);
  }
  std::set<std::string> out;
  for (const std::string& text : texts) {
    // Numbers with their units ("+12 ms", "1.25x") are the same in both.
    const std::string words = std::regex_replace(text, std::regex("[0-9.]+ ?(ms|x)\\b"), "");
    if (!std::regex_search(words, std::regex("[A-Za-z]"))) continue;
    bool ok = false;
    for (const std::string& name : names) ok = ok || name.find(text) != std::string::npos;
    for (const std::regex& r : spanish) ok = ok || std::regex_match(text, r);
    if (!ok) out.insert(text);
  }
  return out;
}

std::string listed(const std::set<std::string>& texts) {
  std::string all;
  for (const auto& u : texts) all += "\n  \"" + u + "\"";
  return "texts drawn with no Spanish:" + all;
}

TEST(Texts, EveryScreenInSpanishDrawsTheTablesTextsAndTheSpanishPictures) {
  TestGame t(GameOptions{}, {}, "spanish");
  std::ofstream(t.save / "settings.ini") << "[ui]\nlanguage=es\n";
  t.write_save("[tutorial]\nhecho=1\n");
  t.write_chart(std::string(find_song(1)->chart), "bpm 120\nfirst_beat 40\n1 40\n2 60\n3 80\n");
  t.song_length(1, 6);
  t.song_length(12, 60);
  t.audio().set_length_us(kSndNext, 100000);
  t.audio().set_length_us(kSndCalibrar, static_cast<int64_t>(click_seconds(kClicks) * 1e6));
  t.start();
  Walk walk;
  t.renderer().set_recording(true);
  auto frame = [&](const InputFrame& in = {}) {
    t.frame(in);
    walk.take(t.renderer());
  };
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) frame();
  };
  auto at = [&](const Rect& r) {
    frame(TestGame::down(0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2));
    frame(TestGame::up(0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2));
  };
  auto named = [&](const char* type) {
    frame(down_on(t, type));
    frame(up_on(t, type));
  };
  InputFrame key_p;
  key_p.buttons.push_back({ButtonEvent::Device::kKey, true, "P"});
  using Id = SettingsPanel::Id;

  frames(3);  // the title screen
  named("btn_ajustes");
  for (Id tab : {Id::kTabSound, Id::kTabTiming, Id::kTabControls, Id::kTabGame}) {
    at(SettingsPanel::area(tab));
    frames(2);
  }
  at(SettingsPanel::area(Id::kVibrate));
  at(SettingsPanel::area(Id::kTabControls));
  at(SettingsPanel::area(Id::kLefty));
  at(SettingsPanel::area(Id::kBindLane1));  // "press a key..."
  frame(TestGame::back_key());
  at(SettingsPanel::area(Id::kLefty));
  at(SettingsPanel::area(Id::kBack));

  // The calibration: once with steady taps (a result), once with none.
  named("btn_calibrar");
  auto* cal = static_cast<Calibrador*>(entity_named(t, "Calibrador"));
  ASSERT_NE(cal, nullptr);
  for (int k = kCountIn; k < kClicks; ++k) {
    while (t.rt().clock_us() < cal->start_us + click_seconds(k) * 1e6) frame();
    frame(TestGame::down(0, 240, 500));
    frame(TestGame::up(0, 240, 500));
  }
  for (int i = 0; i < 100 && !cal->finished; ++i) frame();
  frames(2);
  at(Calibrador::kAgain);
  cal = static_cast<Calibrador*>(entity_named(t, "Calibrador"));
  for (int i = 0; i < 1000 && !cal->finished; ++i) frame();
  frames(2);
  at(Calibrador::kDone);

  // Song select, a play with its pause, its settings and its count-in, the results.
  named("btn_play");
  named("FlechaDerecha");
  named("FlechaIzquierda");
  named("Miniatura");
  ASSERT_EQ(t.rt().screen().name, "room3");
  frames(10);
  frame(key_p);
  frames(2);
  at(Pausa::area(Pausa::Boton::kAjustes));
  frames(2);
  frame(TestGame::back_key());
  frame(key_p);  // the count-in
  frames(200);
  ASSERT_EQ(t.rt().screen().name, "RoomResumen");
  frames(20);

  // Every text drawn is the table's Spanish (a number or a name filled in), a song's title, or
  // no words at all.
  std::vector<std::string> titles;
  for (const SongRow& row : CatalogoCanciones) titles.emplace_back(row.title);
  const auto left = unaccounted(walk.texts, titles);
  EXPECT_TRUE(left.empty()) << listed(left);
  EXPECT_TRUE(t.game->texts.missing().empty()) << *t.game->texts.missing().begin();
  EXPECT_EQ(walk.images.count("btn_play_0"), 0u);
  for (const char* picture : {"btn_play_0_es", "title_line_es", "results_heading_es"})
    EXPECT_EQ(walk.images.count(picture), 1u) << picture;
}

TEST(Texts, ThePagesOfYourSongsInSpanishToo) {
  const auto root = temp_dir("spanish-songs");
  for (int i = 0; i < 8; ++i) {
    const auto f = root / ("song" + std::to_string(i));
    std::filesystem::create_directories(f);
    MidiTrack guitar;
    guitar.name("PART GUITAR").on(480 + 10 * i, 60).off(240, 60).end();
    write_bytes(f / "notes.mid", midi_file(0, 480, {guitar}));
    write_text(f / "song.ini", "[song]\nname = Song " + std::to_string(i) + "\nartist = Band\n");
    write_stand_in_ogg(f / "song.ogg", 4);
  }
  GameOptions o;
  o.first_screen = "Menu2";
  TestGame t(o, {}, "spanish-songs");
  std::ofstream(t.save / "settings.ini") << "[ui]\nlanguage=es\n";
  t.make();
  t.game->songs.scan({root});
  t.start();
  t.renderer().set_recording(true);
  Walk walk;
  t.frame();
  t.frame(down_on(t, "FlechaDerecha"));
  t.frame(up_on(t, "FlechaDerecha"));
  ASSERT_EQ(t.rt().screen().name, "MenuImportadas");
  for (int i = 0; i < 4; ++i) {  // every difficulty
    t.frame();
    walk.take(t.renderer());
    t.frame(down_on(t, "BotonDificultad"));
    t.frame(up_on(t, "BotonDificultad"));
  }
  std::vector<std::string> names{"Band"};
  for (const auto& song : t.game->songs.songs()) names.push_back(song.name);
  const auto left = unaccounted(walk.texts, names);
  EXPECT_TRUE(left.empty()) << listed(left);
  EXPECT_TRUE(t.game->texts.missing().empty()) << *t.game->texts.missing().begin();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace
}  // namespace tf::test
