// The player's settings as settings.ini gives them: good values read as written; a value that is
// no number or not one allowed takes its default, one out of range its nearest bound, each with
// one line for standard error naming what the user wrote.
#include "core/player_settings.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/common/ini_file.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

TEST(PlayerSettings, EachValueReadAsWrittenOrItsDefaultOrItsBoundWithOneLine) {
  const struct {
    const char* ini;
    PlayerSettings want;
    const char* says;  // a piece of the one line, or nullptr for none
  } cases[] = {
      {"", {}, nullptr},
      {"[sound]\nmusic=40\nlead=0\neffects=100\n", {40, 0, 100, 1, false, true, ""}, nullptr},
      {"[sound]\nmusic=loud\n", {}, "[sound] music=loud is not a number; using 100"},
      {"[sound]\nlead=150\n", {}, "outside 0 to 100; using 100"},
      {"[sound]\neffects=-5\n", {100, 100, 0, 1, false, true, ""}, "using 0"},
      {"[play]\nnote_speed=1.25\nlefty=1\nvibrate=0\n",
       {100, 100, 100, 1.25, true, false, ""},
       nullptr},
      {"[play]\nnote_speed=3\n", {100, 100, 100, 2, false, true, ""}, "using 2"},
      {"[play]\nnote_speed=0.5\n", {100, 100, 100, 0.75, false, true, ""}, "using 0.75"},
      {"[play]\nlefty=yes\n", {}, "[play] lefty=yes is neither 0 nor 1; using 0"},
      {"[play]\nvibrate=2\n", {}, "using 1"},
      {"[ui]\nlanguage=es\n", {100, 100, 100, 1, false, true, "es"}, nullptr},
      {"[ui]\nlanguage=fr\n", {}, "[ui] language=fr is neither en nor es"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    const auto dir = temp_dir("playersettings");
    std::ofstream(dir / "settings.ini") << c.ini;
    FileIniStore ini(dir);
    std::vector<std::string> lines;
    const PlayerSettings s =
        read_player_settings(ini, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(s.music, c.want.music);
    EXPECT_EQ(s.lead, c.want.lead);
    EXPECT_EQ(s.effects, c.want.effects);
    EXPECT_EQ(s.note_speed, c.want.note_speed);
    EXPECT_EQ(s.lefty, c.want.lefty);
    EXPECT_EQ(s.vibrate, c.want.vibrate);
    EXPECT_EQ(s.language, c.want.language);
    if (c.says) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

}  // namespace
}  // namespace tf::test
