/*
 * Checks that the lead part composed for a chart can be heard back from its recording at the times
 * the chart demands. The fixture song is arranged, composed, rendered, encoded and decoded, and
 * the onsets detected in the result are compared with those computed from the chart. Damaged
 * copies of the notes then show that this comparison fails when it should and says which fault it
 * met. The last test gives the comparison bare lists of times, so its limits are pinned down
 * without audio.
 */
#include "tools/music/lead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "tests/tools/music/fixture.hpp"
#include "tools/music/arrangement.hpp"
#include "tools/music/ogg_io.hpp"
#include "tools/music/onsets.hpp"
#include "tools/music/song.hpp"

namespace tf::music {
namespace {

using testing::fixture_chart;
using testing::fixture_style;
using testing::kRow;

// Members initialise in the order they are declared: chart and style must stay above arr, and arr
// above notes, because each is built from those before it.
struct Lead {
  Chart chart = fixture_chart();
  Style style = fixture_style();
  Arrangement arr = arrange(chart, kRow, style);
  std::vector<LeadNote> notes = compose_lead(chart, kRow, style, arr);

  // Renders, encodes, decodes and checks the notes against the chart.
  OnsetReport check(const std::vector<LeadNote>& played) const {
    // The expected onsets come from the chart and not from the notes passed in; otherwise a
    // shifted note would be compared with itself and pass.
    const Stereo audio = render_lead(played, style, arr.grid.beat, arr.frames);
    std::string error;
    auto decoded = decode_ogg(encode_ogg(audio, "lead"), &error);
    EXPECT_TRUE(decoded) << error;
    std::vector<float> mono(decoded->audio.size());
    for (std::size_t i = 0; i < mono.size(); ++i) {
      mono[i] = 0.5f * (decoded->audio.l[i] + decoded->audio.r[i]);
    }
    return compare_onsets(expected_onsets(chart, kRow), detect_onsets(mono, kSampleRate));
  }
};

TEST(Lead, OneNotePerDistinctChartTimeOnItsArrivalFrame) {
  Lead lead;
  // A wrong count must end the test here: the loop advances through the chart's times once per
  // note, and the indexes 16 and 17 below need 18 notes.
  ASSERT_EQ(lead.notes.size(), 18u);  // 20 entries: a chord and a repeat collapse
  std::set<int> times;
  for (const ChartEntry& e : lead.chart.entries) times.insert(e.t);
  auto t = times.begin();
  for (const LeadNote& n : lead.notes) {
    EXPECT_EQ(n.start, seconds_to_frames(arrival_seconds(kRow, *t++)));
  }
  const LeadNote& chord = lead.notes[16];  // t = 150, lanes 1 and 3
  ASSERT_EQ(chord.pitches.size(), 2u);
  EXPECT_LT(chord.pitches[0], chord.pitches[1]);
  EXPECT_EQ(lead.notes[17].pitches.size(), 1u);  // the repeated entry
}

TEST(Lead, PitchFollowsTheLaneAndStaysInKey) {
  Lead lead;
  // Every lane-3 note is above every lane-1 note, and lane 2 sits between them.
  std::map<int, std::pair<int, int>> range;  // lane -> {lowest, highest}
  std::size_t i = 0;
  std::map<int, std::set<int>> lanes_at;
  for (const ChartEntry& e : lead.chart.entries) lanes_at[e.t].insert(e.lane);
  // Pitch classes in semitones above C (E = 4, F sharp = 6 and so on); p % 12 drops the octave
  // before the lookup.
  const std::set<int> e_minor = {4, 6, 7, 9, 11, 0, 2};
  // Map and notes both run in time order, and a set yields its lanes upwards just as a chord's
  // pitches rise, so the k-th pitch belongs to the k-th lowest lane. At t = 150, pitches[0] is
  // lane 1 and pitches[1] is lane 3.
  for (const auto& [t, lanes] : lanes_at) {
    std::size_t k = 0;
    for (int lane : lanes) {
      const int p = lead.notes[i].pitches[k++];
      EXPECT_TRUE(e_minor.count(p % 12)) << "pitch " << p << " at t " << t;
      auto [it, fresh] = range.emplace(lane, std::pair{p, p});
      if (!fresh) it->second = {std::min(it->second.first, p), std::max(it->second.second, p)};
    }
    ++i;
  }
  EXPECT_LT(range[1].second, range[2].first);
  EXPECT_LT(range[2].second, range[3].first);
}

TEST(Lead, SilentBeforeEveryOnsetAndSharpAtIt) {
  Lead lead;
  const Stereo audio = render_lead(lead.notes, lead.style, lead.arr.grid.beat, lead.arr.frames);
  for (const LeadNote& n : lead.notes) {
    const auto at = static_cast<std::size_t>(n.start);
    float before = 0, after = 0;
    // The index is unsigned, so a note needs at least 88 frames before it; the fixture's first one
    // arrives at (30 + 36) / 30 = 2.2 s. Exact zero means the previous note has ended completely,
    // not just faded low.
    for (std::size_t k = at - 88; k < at; ++k) before = std::max(before, std::abs(audio.l[k]));
    for (std::size_t k = at; k < at + 44; ++k) after = std::max(after, std::abs(audio.l[k]));
    EXPECT_EQ(before, 0.0f) << "sound in the 2 ms before the note at frame " << at;
    EXPECT_GT(after, 0.1f) << "no attack within 1 ms of frame " << at;
  }
}

TEST(Lead, CheckerPassesTheRecordingAndCatchesEachFault) {
  struct Case {
    const char* name;
    std::function<void(std::vector<LeadNote>&)> change;
    std::function<void(const OnsetReport&)> expect;
  };
  const std::int64_t ms15 = seconds_to_frames(0.015);
  // Each fault must show in its own figure: a late note still pairs and raises only max_ms, a
  // dropped one counts as missing, a doubled one as extra.
  const Case cases[] = {
      {"as composed", [](std::vector<LeadNote>&) {},
       [](const OnsetReport& r) {
         EXPECT_TRUE(r.pass()) << r.summary();
         EXPECT_EQ(r.found, 18);
         EXPECT_LE(r.max_ms, 2.0);
       }},
      {"one note 15 ms late", [&](std::vector<LeadNote>& n) { n[7].start += ms15; },
       [](const OnsetReport& r) {
         EXPECT_FALSE(r.pass());
         EXPECT_EQ(r.missing, 0);
         EXPECT_NEAR(r.max_ms, 15.0, 1.5);
       }},
      {"one note dropped", [](std::vector<LeadNote>& n) { n.erase(n.begin() + 9); },
       [](const OnsetReport& r) {
         EXPECT_FALSE(r.pass());
         EXPECT_EQ(r.missing, 1);
         EXPECT_EQ(r.extra, 0);
       }},
      {"one note doubled",
       [](std::vector<LeadNote>& n) {
         LeadNote again = n[4];
         // Note 4 has t = 60 and its successor t = 68, about 0.27 s apart, so a copy 0.12 s later
         // has no expected onset near enough to pair with.
         again.start += seconds_to_frames(0.12);
         n.push_back(again);
       },
       [](const OnsetReport& r) {
         EXPECT_FALSE(r.pass());
         EXPECT_EQ(r.missing, 0);
         EXPECT_EQ(r.extra, 1);
       }},
  };
  Lead lead;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LeadNote> played = lead.notes;
    c.change(played);
    c.expect(lead.check(played));
  }
}

TEST(Onsets, PairingCountsAndLimits) {
  const std::vector<double> expected = {1.0, 1.5, 2.0, 2.5};
  struct Case {
    std::vector<double> detected;
    int found, missing, extra;
    double max_ms;
    bool pass;
  };
  // Offsets count by size, early or late: 1.4985 is 1.5 ms early and 1.002 is 2 ms late, so max_ms
  // is 2. At 60 ms the pair is given up: the time is both missing and extra, and max_ms covers
  // only the pairs left.
  const Case cases[] = {
      {{1.0, 1.5, 2.0, 2.5}, 4, 0, 0, 0.0, true},
      {{1.002, 1.4985, 2.001, 2.5}, 4, 0, 0, 2.0, true},
      {{1.0, 1.5, 2.0, 2.512}, 4, 0, 0, 12.0, false},  // over the 10 ms limit
      {{1.0, 1.5, 2.5}, 3, 1, 0, 0.0, false},
      {{1.0, 1.3, 1.5, 2.0, 2.5}, 4, 0, 1, 0.0, false},  // 1 extra of 4 is over 1 %
      {{1.0, 1.5, 2.0, 2.56}, 3, 1, 1, 0.0, false},      // too far to pair
  };
  for (const Case& c : cases) {
    const OnsetReport r = compare_onsets(expected, c.detected);
    EXPECT_EQ(r.found, c.found) << r.summary();
    EXPECT_EQ(r.missing, c.missing) << r.summary();
    EXPECT_EQ(r.extra, c.extra) << r.summary();
    EXPECT_NEAR(r.max_ms, c.max_ms, 1e-6) << r.summary();
    EXPECT_EQ(r.pass(), c.pass) << r.summary();
  }
}

}  // namespace
}  // namespace tf::music
