// Five frets to three lanes: the spread by the frets a part uses, chords, merging of notes a disc
// width apart, the song's shift and notes before the recordings.
#include "songs/fold.hpp"

#include <gtest/gtest.h>

namespace tf {
namespace {

std::vector<int> lanes(const std::vector<LaneNote>& notes) {
  std::vector<int> out;
  for (const LaneNote& n : notes) out.push_back(n.lane);
  return out;
}

// A run up the neck over the given frets, one note a second.
std::vector<FretNote> run(const std::vector<int>& frets) {
  std::vector<FretNote> out;
  for (size_t i = 0; i < frets.size(); ++i) out.push_back({static_cast<double>(i), frets[i]});
  return out;
}

TEST(Fold, TheFretsAPartUsesAreSpreadOverTheLanesInOrder) {
  const struct {
    std::vector<int> frets;
    std::vector<int> lanes;
  } cases[] = {
      {{2}, {2}},
      {{0, 4}, {1, 3}},
      {{0, 1, 2}, {1, 2, 3}},  // an easy part on three frets uses every lane
      {{1, 2, 3}, {1, 2, 3}},
      {{0, 1, 2, 3}, {1, 2, 2, 3}},
      {{0, 1, 2, 3, 4}, {1, 1, 2, 3, 3}},
      {{4, 3, 2, 1, 0}, {3, 3, 2, 1, 1}},  // down the neck: right to left
      {{kOpenNote, 0, 4}, {2, 1, 3}},      // an open strum: the middle lane
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lanes(fold_part(run(c.frets), 0, 24)), c.lanes);
  }
}

TEST(Fold, AChordKeepsItsDistinctLanes) {
  // Frets 1+2 fold to lane 1 twice (kept once), with 4 on lane 3 and 5 on lane 3 again.
  const std::vector<FretNote> chord = {{1, 0}, {1, 1}, {1, 3}, {1, 4}, {2, 2}};
  EXPECT_EQ(fold_part(chord, 0, 24), (std::vector<LaneNote>{{1, 1}, {3, 1}, {2, 2}}));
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
