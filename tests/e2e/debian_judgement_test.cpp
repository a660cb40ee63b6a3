// The real songs of Debian's fretsonfire-songs-sectoid and fretsonfire-songs-muldjord packages,
// every difficulty, played in the game note by note: untapped at the default frame and under
// +-1 % jitter, every note is marked missed once and each miss silences the lead; a player who
// lets every tenth note pass never hits more than nine in a row, the lead silenced at each; a
// player 100 ms early inside the window, or as early as it allows, hits every note and never
// shakes the camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "songs/imported_start.hpp"
#include "tests/support/judged_play.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSongs = "/usr/share/games/fretsonfire/data/songs";

struct Part {
  const char* folder;  // under kSongs
  Difficulty difficulty;
};

std::string part_name(const Part& p) {
  std::string s = fs::path(p.folder).filename().string() + "_" +
                  std::string(kDifficultyNames[static_cast<size_t>(p.difficulty)]);
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

JudgedPlay play(const Part& part, const PlayStyle& style, std::vector<int64_t> frames = {}) {
  TestGame tg({}, std::move(frames), "debian-judged");
  tg.enable_trace();
  tg.make();
  tg.game->songs.scan({kSongs / part.folder});
  EXPECT_EQ(tg.game->songs.songs().size(), 1u);
  if (tg.game->songs.songs().size() != 1) return {};
  const Difficulty d = part.difficulty;
  return judged_play(
      tg,
      [d](Game& g) {
        std::string why;
        EXPECT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], d, &why)) << why;
      },
      style);
}

class DebianJudged : public ::testing::TestWithParam<Part> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(kSongs / GetParam().folder))
        << "the Debian packages fretsonfire-songs-sectoid and fretsonfire-songs-muldjord are "
           "missing: tools/install-deps.sh installs them";
  }
};

TEST_P(DebianJudged, UntappedEveryNoteIsMarkedMissedOnce) {
  const JudgedPlay plain = play(GetParam(), {});
  // Long enough for any of the songs, which last under seven minutes.
  const JudgedPlay jittered = play(GetParam(), {}, jittered_frames(30, 30 * 60 * 7, 1));
  for (const JudgedPlay& p : {plain, jittered}) {
    EXPECT_TRUE(p.ended);
    EXPECT_GT(p.notes, 0);
    EXPECT_EQ(p.missed, p.notes);
    EXPECT_EQ(p.miss_events, p.notes);
    EXPECT_EQ(p.silenced_misses, p.miss_events);
    EXPECT_EQ(p.unsilenced_frames, 0);
    EXPECT_EQ(p.hits, 0);
  }
  EXPECT_EQ(jittered.notes, plain.notes);
  std::printf("%s: %d notes, %d marked missed untapped (%d under jitter)\n",
              part_name(GetParam()).c_str(), plain.notes, plain.missed, jittered.missed);
}

TEST_P(DebianJudged, LettingEveryTenthNotePassHitsNoMoreThanNineInARow) {
  const JudgedPlay p = play(GetParam(), {.taps = true, .skip_tenth = true});
  EXPECT_TRUE(p.ended);
  EXPECT_GE(p.skipped, p.notes / 10);
  EXPECT_EQ(p.skipped_missed, p.skipped);
  EXPECT_EQ(p.missed, p.skipped);
  EXPECT_EQ(p.hits, p.notes - p.skipped);
  EXPECT_LE(p.max_combo, 9);
  EXPECT_EQ(p.miss_events, p.skipped);
  EXPECT_EQ(p.silenced_misses, p.miss_events);
  std::printf("%s: %d let pass, longest combo %d\n", part_name(GetParam()).c_str(), p.skipped,
              p.max_combo);
}

TEST_P(DebianJudged, AGoodHitNeverShakesEarly) {
  // 100 ms early, and as early as the window allows (1 s early: the first frame that finds the
  // note in the window, where a test on the positions before the frame's motion shook most). On
  // time: the command line's and the catalogue's tests.
  for (const double early : {100.0, 1000.0}) {
    SCOPED_TRACE(early);
    const JudgedPlay p = play(GetParam(), {.taps = true, .early_ms = early});
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.hits, p.notes);
    EXPECT_EQ(p.shakes, 0);
    std::printf("%s, %g ms early: %d hits, %d shakes\n", part_name(GetParam()).c_str(), early,
                p.hits, p.shakes);
  }
}

constexpr Difficulty E = Difficulty::kEasy, M = Difficulty::kMedium, H = Difficulty::kHard,
                     X = Difficulty::kExpert;

INSTANTIATE_TEST_SUITE_P(
    Packages, DebianJudged,
    ::testing::Values(
        Part{"muldjord/armygeddon", E}, Part{"muldjord/armygeddon", M},
        Part{"muldjord/armygeddon", H}, Part{"muldjord/armygeddon", X},
        Part{"muldjord/chaos_god", E}, Part{"muldjord/chaos_god", M}, Part{"muldjord/chaos_god", H},
        Part{"muldjord/chaos_god", X}, Part{"muldjord/internal_degeneration", E},
        Part{"muldjord/internal_degeneration", M}, Part{"muldjord/internal_degeneration", H},
        Part{"muldjord/internal_degeneration", X}, Part{"muldjord/mutilated_mime", E},
        Part{"muldjord/mutilated_mime", M}, Part{"muldjord/mutilated_mime", H},
        Part{"muldjord/mutilated_mime", X}, Part{"sectoid/Escape from chaosland", M},
        Part{"sectoid/Escape from chaosland", H}, Part{"sectoid/Escape from chaosland", X},
        Part{"sectoid/Metal madness", M}, Part{"sectoid/Metal madness", H},
        Part{"sectoid/Metal madness", X}, Part{"sectoid/War of freedom", M},
        Part{"sectoid/War of freedom", H}, Part{"sectoid/War of freedom", X},
        Part{"sectoid/Feelings", H}, Part{"sectoid/Feelings", X}),
    [](const auto& info) { return part_name(info.param); });

}  // namespace
}  // namespace tf::test
