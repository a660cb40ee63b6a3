// Five frets to three lanes: the chart's movement kept (repeats, moves up and down, the edges),
// chords, the balance of the lanes, merging of notes a disc width apart, sustains and their
// cuts, the song's shift and notes before the recordings.
#include "songs/fold.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "tests/songs/print_notes.hpp"

namespace tf {
namespace {

std::vector<int> lanes(const std::vector<LaneNote>& notes) {
  std::vector<int> out;
  for (const LaneNote& n : notes) out.push_back(n.lane);
  return out;
}

// One note of each given fret, a second apart.
std::vector<FretNote> run(const std::vector<int>& frets, double apart = 1) {
  std::vector<FretNote> out;
  for (size_t i = 0; i < frets.size(); ++i) out.push_back({apart * i, frets[i]});
  return out;
}

// The lanes of each instant of a fold, and the frets of each instant of the part, by time.
std::map<double, std::vector<int>> by_instant(const std::vector<LaneNote>& notes) {
  std::map<double, std::vector<int>> out;
  for (const LaneNote& n : notes) out[n.seconds].push_back(n.lane);
  return out;
}
std::map<double, std::vector<int>> by_instant(const std::vector<FretNote>& notes) {
  std::map<double, std::vector<int>> out;
  for (const FretNote& n : notes) {
    std::vector<int>& f = out[n.seconds];
    if (std::find(f.begin(), f.end(), n.fret) == f.end()) f.push_back(n.fret);
  }
  for (auto& [s, f] : out) std::sort(f.begin(), f.end());
  return out;
}

double mean(const std::vector<int>& v) {
  double s = 0;
  for (int x : v) s += x;
  return s / static_cast<double>(v.size());
}

// The longest run of single notes on one lane (or one fret) in a row.
int longest_run(const std::map<double, std::vector<int>>& instants) {
  int best = 0, now = 0, last = -1;
  for (const auto& [s, v] : instants) {
    if (v.size() != 1) {
      now = 0;
      last = -1;
      continue;
    }
    now = v[0] == last ? now + 1 : 1;
    last = v[0];
    best = std::max(best, now);
  }
  return best;
}

// Every promise of the fold that holds between one instant and the next, and for the whole part.
void expect_follows_the_chart(const std::vector<FretNote>& part, double velocidad) {
  const std::vector<LaneNote> folded = fold_part(part, 0, velocidad);
  const auto frets = by_instant(part);
  const auto lanes = by_instant(folded);
  ASSERT_EQ(frets.size(), lanes.size()) << "no note here may merge";
  const std::vector<int>* pf = nullptr;
  const std::vector<int>* pl = nullptr;
  std::map<int, int> per_lane;
  bool stayed = false;  // a move kept its lane, and none has changed lane since
  for (auto f = frets.begin(), l = lanes.begin(); f != frets.end(); ++f, ++l) {
    const std::vector<int>& fr = f->second;
    const std::vector<int>& la = l->second;
    for (int x : la) ++per_lane[x];
    EXPECT_EQ(la.size(), std::min<size_t>(fr.size(), 3)) << "at " << f->first;
    if (pf) {
      SCOPED_TRACE(testing::Message() << "at " << f->first);
      if (fr == *pf) {
        EXPECT_EQ(la, *pl) << "a repeat repeats the lanes";
      } else if (la.size() == 1 && pl->size() == 1) {
        const int before = (*pl)[0], now = la[0];
        if (now == before) {
          EXPECT_FALSE(stayed) << "two moves in place with no lane change between";
        }
        stayed = now == before;
        if (fr[0] > (*pf)[0] && before < 3) {
          EXPECT_GT(now, before) << "up the neck: right";
        }
        if (fr[0] < (*pf)[0] && before > 1) {
          EXPECT_LT(now, before) << "down the neck: left";
        }
      } else if (la.size() == pl->size() && la.size() < 3) {
        if (mean(fr) == mean(*pf)) {
          EXPECT_NE(la, *pl) << "other frets, the same mean: other lanes";
        }
        if (mean(fr) > mean(*pf) && mean(*pl) < 2.5) {
          EXPECT_GT(mean(la), mean(*pl));
        }
        if (mean(fr) < mean(*pf) && mean(*pl) > 1.5) {
          EXPECT_LT(mean(la), mean(*pl));
        }
      }
    }
    pf = &fr;
    pl = &la;
  }
  EXPECT_LE(longest_run(lanes), longest_run(frets));
  std::set<int> used;
  for (const FretNote& n : part) used.insert(n.fret);
  if (used.size() >= 3) {
    for (int lane = 1; lane <= 3; ++lane) {
      const double share = per_lane[lane] / static_cast<double>(folded.size());
      EXPECT_GE(share, kMinLaneShare) << "lane " << lane;
      EXPECT_LE(share, kMaxLaneShare) << "lane " << lane;
    }
  }
}

TEST(Fold, SimpleRunsAreSpreadOverTheLanes) {
  const struct {
    std::vector<int> frets;
    std::vector<int> lanes;
  } cases[] = {
      {{2}, {2}},
      {{2, 2, 2}, {2, 2, 2}},
      {{0, 4}, {1, 3}},
      {{4, 0}, {3, 1}},
      {{0, 1, 2}, {1, 2, 3}},  // an easy part on three frets uses every lane
      {{1, 2, 3}, {1, 2, 3}},
      {{3, 2, 1}, {3, 2, 1}},
      {{0, 0, 1, 1, 2, 2}, {1, 1, 2, 2, 3, 3}},
      {{kOpenNote, 0, 4}, {2, 1, 3}},  // an open strum: the middle lane
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.frets));
    EXPECT_EQ(lanes(fold_part(run(c.frets), 0, 24)), c.lanes);
  }
}

TEST(Fold, EveryMoveOfTheChartIsAMoveAcrossTheLanes) {
  std::mt19937 random(7);
  std::vector<int> walk;
  for (int i = 0, f = 2; i < 400; ++i) {
    f = std::clamp(f + static_cast<int>(random() % 5) - 2, 0, 4);
    walk.push_back(f);
  }
  std::vector<int> trills;  // where a fixed spread of four or five frets loses the move
  for (int i = 0; i < 30; ++i) trills.insert(trills.end(), {0, 1, 0, 1, 3, 4, 3, 4});
  const struct {
    const char* what;
    std::vector<int> frets;
  } cases[] = {
      {"scales up, past the edge",
       [] {
         std::vector<int> v;
         for (int i = 0; i < 40; ++i) v.insert(v.end(), {0, 1, 2, 3, 4});
         return v;
       }()},
      {"scales down",
       [] {
         std::vector<int> v;
         for (int i = 0; i < 40; ++i) v.insert(v.end(), {4, 3, 2, 1, 0});
         return v;
       }()},
      {"trills", trills},
      {"a random walk over five frets", walk},
      {"down past the edge, with repeats",
       [] {
         std::vector<int> v;
         for (int i = 0; i < 20; ++i) v.insert(v.end(), {3, 3, 4, 4, 3, 2, 1, 2, 2, 2, 3, 3, 3});
         return v;
       }()},
      {"runs of one fret between moves",
       [] {
         std::vector<int> v;
         for (int i = 0; i < 30; ++i) v.insert(v.end(), {1, 1, 1, 1, 2, 3, 3, 0});
         return v;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_follows_the_chart(run(c.frets, 0.25), 24);
  }
}

TEST(Fold, NoLaneIsStarvedOrCrowdedWhereThePartUsesThreeFrets) {
  // Fret 0 nearly everywhere, fret 2 one note in ten: a fixed spread gave lane 3 a tenth of the
  // notes and lane 1 two thirds.
  std::vector<int> frets;
  for (int i = 0; i < 40; ++i) frets.insert(frets.end(), {0, 0, 0, 0, 0, 0, 0, 0, 1, 2});
  std::vector<int> trills;  // a trill low on the neck all song long, and a rare high note
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 40; ++k) trills.push_back(k % 2);
    trills.push_back(2);
  }
  for (const auto* f : {&frets, &trills}) expect_follows_the_chart(run(*f, 0.25), 24);
}

TEST(Fold, AChordKeepsItsDistinctLanes) {
  const struct {
    const char* what;
    std::vector<FretNote> notes;
    std::vector<LaneNote> lanes;
  } cases[] = {
      {"two frets, lower on the left", {{1, 1}, {1, 3}}, {{1, 1}, {3, 1}}},
      {"five frets: the inner three share the middle lane",
       {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}},
       {{1, 1}, {2, 1}, {3, 1}}},
      {"a fret given twice is one note", {{1, 2}, {1, 2}, {1, 4}}, {{1, 1}, {3, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fold_part(c.notes, 0, 24), c.lanes);
  }
  // Chords moving up the neck move right, down move left, and repeat in place.
  std::vector<FretNote> chords;
  const std::vector<std::vector<int>> shapes = {{0, 1}, {1, 2}, {2, 3}, {2, 3}, {1, 2},
                                                {0, 2}, {0, 4}, {1, 3}, {0, 4}};
  for (int k = 0; k < 20; ++k) {
    for (size_t i = 0; i < shapes.size(); ++i) {
      for (int f : shapes[i]) {
        chords.push_back({(k * 9.0 + static_cast<double>(i)) * 0.25, f});
      }
    }
  }
  expect_follows_the_chart(chords, 24);
  // Other frets of the same mean fret: other lanes, even where the same lanes would fit them.
  const auto lanes =
      by_instant(fold_part({{0, 4}, {0.25, 3}, {0.5, 0}, {0.5, 3}, {0.75, 1}, {0.75, 2}}, 0, 24));
  EXPECT_NE(lanes.at(0.5), lanes.at(0.75));
}

TEST(Fold, NotesOfALaneCloserThanADiscMerge) {
  // At 24 units a frame and 30 frames a second a disc's 90 units pass in 0.125 s.
  const double gap = 90.0 / (24 * 30);
  const std::vector<FretNote> notes = {
      {1.0, 0},
      {1.0 + gap * 0.99, 0},   // merges into the first
      {1.0 + gap, 0},          // exactly a disc behind the last kept: stays
      {1.0 + gap * 1.5, 4},    // another lane: stays
      {1.0 + gap * 1.999, 0},  // too close behind the second kept one
      {1.0 + gap * 2.0, 0},
  };
  EXPECT_EQ(fold_part(notes, 0, 24),
            (std::vector<LaneNote>{
                {1, 1.0}, {1, 1.0 + gap}, {3, 1.0 + gap * 1.5}, {1, 1.0 + gap * 2.0}}));
  // Slower parts spread the discs further apart in time.
  EXPECT_EQ(fold_part({{1.0, 0}, {1.0 + gap, 0}}, 0, 16).size(), 1u);
}

TEST(Fold, ANoteHeldAThirdOfABeatOrLongerIsASustain) {
  // 120 beats a minute: a beat is half a second. At 24 units a frame a disc passes in 0.125 s.
  const struct {
    const char* what;
    std::vector<FretNote> notes;
    std::vector<LaneNote> lanes;
  } cases[] = {
      {"under a third of a beat: a tap", {{1, 2, 0.16, 0.32}}, {{2, 1}}},
      {"a third of a beat", {{1, 2, 1.0 / 6, 1.0 / 3}}, {{2, 1, 1.0 / 6, 1.0 / 3}}},
      {"cut a disc before the next note of its lane",
       {{1, 2, 2.0, 4.0}, {2, 2}},
       {{2, 1, 0.875, 1.75}, {2, 2}}},
      {"cut below a third of a beat: a tap", {{1, 2, 0.5, 1.0}, {1.25, 2}}, {{2, 1}, {2, 1.25}}},
      {"a note of another lane cuts nothing",
       {{1, 0, 2.0, 4.0}, {2, 4}},
       {{1, 1, 2.0, 4.0}, {3, 2}}},
      {"a chord of sustains, each its own",
       {{1, 0, 1.0, 2.0}, {1, 4, 0.5, 1.0}},
       {{1, 1, 1.0, 2.0}, {3, 1, 0.5, 1.0}}},
      {"five frets: a shared lane holds the longest",
       {{1, 0}, {1, 1, 0.5, 1.0}, {1, 2, 1.5, 3.0}, {1, 3}, {1, 4}},
       {{1, 1}, {2, 1, 1.5, 3.0}, {3, 1}}},
      {"a merged note's sustain carries on", {{1, 2}, {1.1, 2, 1.0, 2.0}}, {{2, 1, 1.1, 2.2}}},
      {"a merged tap adds nothing", {{1, 2, 1.0, 2.0}, {1.1, 2}}, {{2, 1, 1.0, 2.0}}},
      {"taps merged stay a tap", {{1, 2, 0.125, 0.25}, {1.1, 2, 0.125, 0.25}}, {{2, 1}}},
      {"an open strum's", {{1, kOpenNote, 1.0, 2.0}}, {{2, 1, 1.0, 2.0}}},
      {"an open strum's, with a fret: the chord's",
       {{1, 2}, {1, kOpenNote, 1.0, 2.0}},
       {{2, 1, 1.0, 2.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<LaneNote> got = fold_part(c.notes, 0, 24);
    ASSERT_EQ(got.size(), c.lanes.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].lane, c.lanes[i].lane);
      EXPECT_DOUBLE_EQ(got[i].seconds, c.lanes[i].seconds);
      EXPECT_NEAR(got[i].hold_seconds, c.lanes[i].hold_seconds, 1e-12);
      EXPECT_NEAR(got[i].hold_beats, c.lanes[i].hold_beats, 1e-12);
    }
  }
}

TEST(Fold, TheShiftMovesEveryNoteAndNotesBeforeTheStartGo) {
  const std::vector<FretNote> notes = {{0.1, 0}, {0.5, 4}, {2.0, 0}};
  EXPECT_EQ(fold_part(notes, -0.3, 24), (std::vector<LaneNote>{{3, 0.2}, {1, 1.7}}));
  EXPECT_EQ(fold_part(notes, 1.5, 24), (std::vector<LaneNote>{{1, 1.6}, {3, 2.0}, {1, 3.5}}));
}

TEST(Fold, ChartTimeBringsTheNoteToTheHitLineAtItsArrival) {
  for (double v : {16.0, 20.0, 24.0}) {
    for (double s : {0.0, 0.4, 1.0, 93.217}) {
      const double t = imported_chart_time(s, v);
      // Created at y = -t * v, moving v units per tick of 1/30 s, it reaches y = 720 at s.
      EXPECT_NEAR((720 + t * v) / v / 30, s, 1e-9);
    }
  }
}

}  // namespace
}  // namespace tf
