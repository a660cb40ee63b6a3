// The notes.chart reader: resolution, offset, tempo changes, the four guitar sections, flags and
// open notes, and broken files.
#include <gtest/gtest.h>

#include "songs/imported_chart.hpp"
#include "tests/songs/print_notes.hpp"

namespace tf {
namespace {

constexpr const char* kChart = R"([Song]
{
  Name = "Fixture"
  Offset = 0.25
  Resolution = 192
}
[SyncTrack]
{
  0 = TS 4
  0 = B 120000
  384 = B 240000
  384 = A 1000000
}
[Events]
{
  0 = E "section Intro"
}
[ExpertSingle]
{
  576 = N 2
  192 = N 0 96
  192 = N 4 288
  192 = N 5 0
  192 = S 2 192
  384 = N 7 0
  384 = N 6 0
  400 = E solo
}
[HardSingle]
{
  0 = N 1 0
}
[ExpertDrums]
{
  0 = N 0 0
}
)";

TEST(TextChart, TempoOffsetAndTheGuitarSections) {
  std::string why;
  const auto chart = read_text_chart(kChart, &why);
  ASSERT_TRUE(chart) << why;
  EXPECT_EQ(chart->offset_seconds, 0.25);
  // 192 ticks a beat at 120 (0.5 s), then 240 from tick 384 (0.25 s a beat). Flags (5, 6), star
  // power and events are no notes; 7 is an open strum; out-of-order lines are put in order. A
  // length in ticks is held through the tempo change; a note may leave it out.
  EXPECT_EQ(chart->parts[3],
            (std::vector<FretNote>{
                {0.5, 0, 0.25, 0.5}, {0.5, 4, 0.625, 1.5}, {1.0, kOpenNote}, {1.25, 2}}));
  EXPECT_EQ(chart->parts[2], (std::vector<FretNote>{{0, 1}}));
  EXPECT_TRUE(chart->parts[0].empty());
  EXPECT_TRUE(chart->parts[1].empty());
}

TEST(TextChart, ALengthIsHeldToTheHourNoNoteMayPass) {
  // One beat a minute: a million beats would be nearly two years.
  const auto chart = read_text_chart(
      "[Song]\n{\n  Resolution = 1\n}\n[SyncTrack]\n{\n  0 = B 1000\n}\n"
      "[ExpertSingle]\n{\n  0 = N 0 1000000\n}\n",
      nullptr);
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->parts[3], (std::vector<FretNote>{{0, 0, kMaxChartSeconds, 1e6}}));
}

TEST(TextChart, ByteOrderMarkWindowsLinesAndDefaults) {
  // No Resolution: 192 ticks a beat; no tempo: 120.
  const auto chart = read_text_chart(
      "\xEF\xBB\xBF[Song]\r\n{\r\n}\r\n[EasySingle]\r\n{\r\n  96 = N 3 0\r\n}\r\n", nullptr);
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->parts[0], (std::vector<FretNote>{{0.25, 3}}));
}

TEST(TextChart, BrokenChartsAreRefusedWithTheirReason) {
  const std::string song = "[Song]\n{\n  Resolution = 192\n}\n";
  const std::string notes = "[ExpertSingle]\n{\n  0 = N 0 0\n}\n";
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"no song section", notes, "no [Song] section"},
      {"no notes", song, "no guitar notes"},
      {"resolution 0", "[Song]\n{\n  Resolution = 0\n}\n" + notes, "line 3: Resolution"},
      {"resolution text", "[Song]\n{\n  Resolution = many\n}\n" + notes, "Resolution"},
      {"offset text", "[Song]\n{\n  Offset = soon\n}\n" + notes, "Offset"},
      {"tempo 0", song + "[SyncTrack]\n{\n  0 = B 0\n}\n" + notes, "line 7: tempo 0"},
      {"tempo text", song + "[SyncTrack]\n{\n  0 = B fast\n}\n" + notes, "not a number"},
      {"negative tick", song + "[ExpertSingle]\n{\n  -5 = N 0 0\n}\n", "whole number of ticks"},
      {"fret text", song + "[ExpertSingle]\n{\n  0 = N x 0\n}\n", "fret is not a number"},
      {"length text", song + "[ExpertSingle]\n{\n  0 = N 0 long\n}\n", "length is not a whole"},
      {"negative length", song + "[ExpertSingle]\n{\n  0 = N 0 -96\n}\n", "length is not"},
      {"slow beyond an hour",
       song + "[SyncTrack]\n{\n  0 = B 1\n}\n" + "[ExpertSingle]\n{\n  19200 = N 0 0\n}\n",
       "later than one hour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(read_text_chart(c.text, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(TextChart, EveryTruncationReadsOrIsRefusedCleanly) {
  const std::string text = kChart;
  for (size_t n = 0; n <= text.size(); ++n) {
    std::string why;
    const auto chart = read_text_chart(text.substr(0, n), &why);
    // A cut text is read as far as it goes; what it yields is a prefix of the whole chart.
    if (chart) {
      EXPECT_TRUE(why.empty());
      EXPECT_LE(chart->parts[3].size(), 4u);
    } else {
      EXPECT_FALSE(why.empty()) << n;
    }
  }
}

}  // namespace
}  // namespace tf
