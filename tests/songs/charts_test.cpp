// The committed charts, read back through the game's own chart reader: each must keep the note
// figures its song was composed to (the scoring and the menus rely on them), stay playable and
// sit on its tempo grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "songs/catalogue.hpp"
#include "songs/chart.hpp"

namespace {

// One row of figures is the parameter for one ChartFile run, which recounts them from the loaded
// chart. The fields depend on each other: the three lane counts must add up to entries, and
// entries less repeated is the number of distinct (lane, t) pairs. Song 1 has 51 + 43 + 28 = 122
// entries with no repeats.
struct Expected {
  int cancion;
  std::array<int, 3> lanes;  // entries per lane, repeats included
  int entries;
  int min_t;
  int max_t;
  int shared2;   // distinct times with exactly two lanes
  int shared3;   // distinct times with all three lanes
  int repeated;  // entries beyond the distinct (lane, t) pairs
};

// Feeds both the ChartFile parameters and the catalogue check, so a song added to the catalogue
// without a row here fails CoversTheCatalogue. Song 7 is the one with repeats: 384 entries less
// 169 leaves 215 distinct notes, the figure EchoChamberChart splits further.
constexpr Expected kCharts[] = {
    {1, {51, 43, 28}, 122, 51, 3160, 12, 1, 0},     {2, {79, 73, 33}, 185, 68, 2288, 17, 0, 0},
    {3, {50, 72, 52}, 174, 484, 3719, 35, 0, 0},    {4, {101, 106, 69}, 276, 325, 2607, 50, 0, 0},
    {5, {92, 118, 79}, 289, 81, 3886, 11, 0, 0},    {6, {187, 231, 148}, 566, 76, 3155, 126, 0, 0},
    {7, {115, 172, 97}, 384, 154, 4267, 1, 0, 169}, {8, {113, 131, 103}, 347, 75, 3791, 65, 1, 0},
    {9, {86, 126, 94}, 306, 198, 3794, 34, 0, 0},   {10, {58, 94, 56}, 208, 120, 2874, 32, 0, 0},
    {11, {28, 42, 19}, 89, 112, 2687, 24, 0, 0},    {12, {27, 43, 25}, 95, 147, 2437, 3, 0, 0},
    {100, {12, 2, 0}, 14, 55, 550, 2, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Expected. Without it a failing parameter is printed as raw bytes.
void PrintTo(const Expected& e, std::ostream* os) {
  *os << "song " << e.cancion;
}

// The ASSERT macros need a void function, so a failure is recorded here and an empty chart
// returned. Callers that go on to use front() or back() must first assert that there are entries.
tf::Chart load(int cancion) {
  const tf::SongRow* row = tf::find_song(cancion);
  if (row == nullptr) {
    ADD_FAILURE() << "song " << cancion << " is not in the catalogue";
    return {};
  }
  std::string error;
  auto chart = tf::load_chart(
      std::string(TRIFRET_SOURCE_DIR "/assets/charts/") + std::string(row->chart), &error);
  if (!chart) {
    ADD_FAILURE() << error;
    return {};
  }
  return *chart;
}

// Counts copies by (lane, t) and ignores the tutorial flag. The size of the map is therefore the
// number of distinct notes, and the values are how often they are listed.
std::map<std::pair<int, int>, int> multiplicities(const tf::Chart& chart) {
  std::map<std::pair<int, int>, int> out;
  for (const tf::ChartEntry& e : chart.entries) ++out[{e.lane, e.t}];
  return out;
}

class ChartFile : public testing::TestWithParam<Expected> {};

TEST_P(ChartFile, KeepsItsFiguresAndIsPlayable) {
  const Expected& want = GetParam();
  const tf::Chart chart = load(want.cancion);
  ASSERT_FALSE(chart.entries.empty());
  const auto& entries = chart.entries;

  std::array<int, 3> lanes{};
  // A set of lanes for a time makes copies in one lane count once, so repeats cannot pass for
  // chords. The map also keeps the times ascending, which the spacing check at the end needs.
  std::map<int, std::set<int>> lanes_at;
  int min_t = entries.front().t, max_t = entries.front().t, runs = 1;
  for (size_t k = 0; k < entries.size(); ++k) {
    const tf::ChartEntry& e = entries[k];
    // Relies on lanes being 1..3, which the ParseChart cases hold the reader to; another value
    // would index outside the array.
    ++lanes[e.lane - 1];
    lanes_at[e.t].insert(e.lane);
    min_t = std::min(min_t, e.t);
    max_t = std::max(max_t, e.t);
    // A run is a stretch of entries in one lane, and the first entry has already opened one. Lanes
    // 1, 1, 2, 2, 3, 1 change three times and make four runs.
    if (k > 0 && entries[k - 1].lane != e.lane) ++runs;
    EXPECT_TRUE(!e.tutorial || want.cancion == 100) << "tutorial word at t " << e.t;
  }
  int shared2 = 0, shared3 = 0;
  for (const auto& [t, set] : lanes_at) {
    shared2 += set.size() == 2;
    shared3 += set.size() == 3;
  }
  EXPECT_EQ(lanes, want.lanes);
  EXPECT_EQ(static_cast<int>(entries.size()), want.entries);
  EXPECT_EQ(min_t, want.min_t);
  EXPECT_EQ(max_t, want.max_t);
  EXPECT_EQ(shared2, want.shared2);
  EXPECT_EQ(shared3, want.shared3);
  EXPECT_EQ(static_cast<int>(entries.size() - multiplicities(chart).size()), want.repeated);
  // Listed lane by lane within a few spans of the song.
  EXPECT_GE(runs, 2);
  // A chart listed by time instead of by lane would change lane far more often and exceed this
  // bound.
  EXPECT_LE(runs, 11);

  // The tempo must split into whole eighths of a tick grid, and nearly every note sits on one.
  const double beat = 60.0 * tf::find_song(want.cancion)->desired_fps / chart.bpm;
  // Rounded because the division may land just under a whole number, which a plain cast would cut
  // down. At 30 ticks a second, 100 bpm gives a beat of 18 ticks and an eighth of 9, while 120 bpm
  // gives 15 and fails the even check.
  const int whole_beat = static_cast<int>(std::lround(beat));
  ASSERT_NEAR(beat, whole_beat, 1e-6) << "bpm " << chart.bpm;
  ASSERT_EQ(whole_beat % 2, 0) << "a beat of " << whole_beat << " ticks has no whole eighths";
  const int eighth = whole_beat / 2;
  const auto on_grid = std::count_if(entries.begin(), entries.end(), [&](const tf::ChartEntry& e) {
    // Notes may come before first_beat, and % then gives a negative remainder; adding eighth
    // brings it into 0..eighth-1. With an eighth of 9, a note 4 ticks early gives -4, then 5: off
    // the grid.
    return ((e.t - chart.first_beat) % eighth + eighth) % eighth == 0;
  });
  // Nine tenths in whole numbers: of 122 entries 110 must be on the grid, since 1100 reaches 1098
  // and 1090 does not.
  EXPECT_GE(on_grid * 10, static_cast<std::ptrdiff_t>(entries.size()) * 9)
      << on_grid << " of " << entries.size() << " on the eighth grid";

  // Two notes in one lane closer than 6 ticks cannot both be hit (same-time copies are one note).
  for (int lane = 1; lane <= 3; ++lane) {
    // Far enough below the positive chart times that the first note in the lane passes.
    int last = -1000;
    for (const auto& [t, set] : lanes_at) {
      if (!set.count(lane)) continue;
      EXPECT_GE(t - last, 6) << "lane " << lane << " at " << t;
      last = t;
    }
  }
}

// The generator gives readable test names, and GoogleTest requires them to be unique, so a song
// number may appear in one row only.
INSTANTIATE_TEST_SUITE_P(AllSongs, ChartFile, testing::ValuesIn(kCharts),
                         [](const testing::TestParamInfo<Expected>& info) {
                           return info.param.cancion == 100
                                      ? std::string("tutorial")
                                      : "song" + std::to_string(info.param.cancion);
                         });

// Checks from the catalogue to the table. The other direction is covered by load(), which fails
// for a row whose song the catalogue lacks.
TEST(ChartTable, CoversTheCatalogue) {
  for (const tf::SongRow& row : tf::CatalogoCanciones) {
    EXPECT_TRUE(std::any_of(std::begin(kCharts), std::end(kCharts), [&](const Expected& e) {
      return e.cancion == row.cancion;
    })) << row.chart;
  }
}

TEST(TutorialChart, HaltingNoteIsEarliestAndListedLast) {
  const tf::Chart chart = load(100);
  ASSERT_FALSE(chart.entries.empty());
  const tf::ChartEntry& last = chart.entries.back();
  EXPECT_EQ(last, (tf::ChartEntry{1, 55, true}));
  EXPECT_EQ(std::count_if(chart.entries.begin(), chart.entries.end(),
                          [](const tf::ChartEntry& e) { return e.tutorial; }),
            1);
  // Starts above the chart's times, so the first normal note replaces it.
  int next = 1 << 30;
  std::set<int> lane1;
  for (const tf::ChartEntry& e : chart.entries) {
    if (!e.tutorial) next = std::min(next, e.t);
    if (e.lane == 1) lane1.insert(e.t);
  }
  EXPECT_EQ(next, 155) << "the first normal note follows the halting note by 100 ticks";
  for (const tf::ChartEntry& e : chart.entries) {
    EXPECT_NE(e.lane, 3);
    // A lane-2 note must share its time with a lane-1 note, so lane 2 appears here only in chords.
    EXPECT_TRUE(e.lane != 2 || lane1.count(e.t)) << "lane-2 note at " << e.t << " alone";
  }
}

// The split accounts for the whole song: 66 + 2 * 129 + 3 * 20 = 384 entries.
TEST(EchoChamberChart, RepeatsNotesTwiceOrThreeTimes) {
  const auto counts = multiplicities(load(7));
  std::map<int, int> by_multiplicity;
  for (const auto& [pair, n] : counts) ++by_multiplicity[n];
  EXPECT_EQ(counts.size(), 215u);
  EXPECT_EQ(by_multiplicity, (std::map<int, int>{{1, 66}, {2, 129}, {3, 20}}));
}

TEST(ParseChart, ErrorsNameTheLine) {
  struct Case {
    const char* what;
    const char* text;
    const char* prefix;  // the line the error must name
    const char* says;
  };
  const Case cases[] = {
      {"lane out of range", "bpm 120\nfirst_beat 10\n# bass\n4 20\n", "line 4: ", "lane 1..3"},
      {"lane not a number", "bpm 120\nfirst_beat 10\n1x 20\n", "line 3: ", "lane 1..3"},
      {"missing bpm", "first_beat 10\n1 20\n\n2 30\n", "line 4: ", "needs both bpm"},
      {"missing first_beat", "bpm 120\n1 20\n", "line 2: ", "needs both bpm"},
      {"zero chart time", "bpm 120\nfirst_beat 10\n1 20\n1 0\n", "line 4: ", "positive"},
      {"negative chart time", "bpm 120\nfirst_beat 10\n2 -6\n", "line 3: ", "positive"},
      {"tutorial on lane 2", "bpm 120\nfirst_beat 10\n2 20 tutorial\n", "line 3: ", "lane-1"},
      {"junk after tutorial", "bpm 120\nfirst_beat 10\n1 20 tutorial now\n",
       "line 3: ", "unexpected 'now'"},
      {"junk after bpm", "bpm 120 fast\nfirst_beat 10\n", "line 1: ", "bpm needs"},
      {"junk after first_beat", "bpm 120\nfirst_beat 10 20\n", "line 2: ", "first_beat needs"},
      {"zero bpm", "bpm 0\nfirst_beat 10\n", "line 1: ", "positive"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(tf::parse_chart(c.text, &error).has_value()) << c.what;
    // rfind from position 0 tests that the error starts with the prefix.
    EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
