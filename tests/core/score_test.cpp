// The score's rules: grades by the offset against half the window, the multiplier a combo earns,
// points, misses, the highest score a chart allows and the stars a share of it earns.
#include "core/score.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tf {
namespace {

TEST(Score, GradesByTheOffsetAgainstHalfTheWindowEarlyOrLate) {
  struct Case {
    double offset_ms;
    Grade grade;
  };
  // Half a window of 120 ms: Perfect within 40 ms, Great within 80, Good beyond.
  const Case cases[] = {
      {0, Grade::kPerfect},   {40, Grade::kPerfect},   {-40, Grade::kPerfect},
      {40.01, Grade::kGreat}, {-40.01, Grade::kGreat}, {80, Grade::kGreat},
      {-80, Grade::kGreat},   {80.01, Grade::kGood},   {-119, Grade::kGood},
      {-135, Grade::kGood},  // a press's own time may lie a little outside the frame's window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset_ms);
    EXPECT_EQ(grade_for(c.offset_ms, 120), c.grade);
  }
  // The thresholds scale with the window: 100 ms is Good in a window of 120, Perfect in one of
  // 300.
  EXPECT_EQ(grade_for(100, 300), Grade::kPerfect);
  EXPECT_EQ(grade_row(Grade::kGreat).name, std::string("Great"));
}

TEST(Score, TheMultiplierRisesEveryTenInARowUpToFour) {
  const std::vector<std::pair<int, int>> cases = {{0, 1},  {9, 1},  {10, 2},  {19, 2}, {20, 3},
                                                  {29, 3}, {30, 4}, {500, 4}, {-3, 1}};
  for (const auto& [combo, multiplier] : cases)
    EXPECT_EQ(multiplier_for(combo), multiplier) << combo;
}

TEST(Score, AHitScoresAtTheMultiplierEarnedBeforeItAndAMissEndsTheCombo) {
  ScoreSheet s;
  double arrival = 0;
  for (int i = 0; i < 10; ++i) s.hit(Grade::kPerfect, ++arrival);  // 1x
  EXPECT_EQ(s.score, 1000);
  EXPECT_EQ(s.multiplier(), 2);
  s.hit(Grade::kGreat, ++arrival);  // the eleventh at 2x
  EXPECT_EQ(s.score, 1000 + 2 * 70);
  s.hit(Grade::kGood, ++arrival);
  EXPECT_EQ(s.score, 1000 + 2 * 70 + 2 * 40);
  EXPECT_EQ(s.combo, 12);
  s.miss(++arrival);
  EXPECT_EQ(s.combo, 0);
  EXPECT_EQ(s.multiplier(), 1);
  EXPECT_EQ(s.misses, 1);
  s.hit(Grade::kPerfect, ++arrival);  // back at 1x
  EXPECT_EQ(s.score, 1000 + 140 + 80 + 100);
  EXPECT_EQ(s.max_combo(), 12);
  EXPECT_EQ(s.grades, (std::array<int, 3>{11, 1, 1}));
  // Accuracy counts the grades' points without the multiplier, against every note Perfect: here
  // 13 hits and the miss of 14 notes.
  EXPECT_DOUBLE_EQ(s.accuracy(14), (1100 + 70 + 40) / 1400.0);
  EXPECT_EQ(s.accuracy(0), 0);
}

TEST(Score, TheComboFollowsTheOrderTheNotesComeIn) {
  // Nine hits, then a note that comes tenth is missed only after the eleventh and twelfth (of
  // other lanes, close behind it) were hit: those two begin the next combo, and the longest run
  // is nine, as it was in the song.
  ScoreSheet s;
  for (int i = 1; i <= 9; ++i) s.hit(Grade::kPerfect, i);
  s.hit(Grade::kPerfect, 11);
  s.hit(Grade::kPerfect, 12);
  EXPECT_EQ(s.combo, 11);
  s.miss(10);
  EXPECT_EQ(s.combo, 2);
  EXPECT_EQ(s.max_combo(), 9);
  // A note of the same moment as the miss (a chord's other note) begins the next run.
  ScoreSheet chord;
  chord.hit(Grade::kPerfect, 1);
  chord.hit(Grade::kPerfect, 2);
  chord.miss(2);
  EXPECT_EQ(chord.combo, 1);
  EXPECT_EQ(chord.max_combo(), 1);
}

TEST(Score, TheHighestScoreIsEveryNotePerfectInOneCombo) {
  const std::vector<std::pair<int, int64_t>> cases = {
      {0, 0},     {1, 100},   {10, 1000}, {11, 1200},
      {20, 3000}, {30, 6000}, {31, 6400}, {100, 6000 + 70 * 400},
  };
  for (const auto& [notes, best] : cases) {
    EXPECT_EQ(max_score(notes), best) << notes;
    ScoreSheet s;
    for (int i = 0; i < notes; ++i) s.hit(Grade::kPerfect, i);
    EXPECT_EQ(s.score, best) << notes;
  }
}

TEST(Score, StarsByTheShareOfTheHighestScore) {
  // 100 notes: the highest score is 34000.
  const std::vector<std::pair<int64_t, int>> cases = {
      {0, 0},     {5099, 0},  {5100, 1},  {10199, 1}, {10200, 2}, {16999, 2},
      {17000, 3}, {23799, 3}, {23800, 4}, {30599, 4}, {30600, 5}, {34000, 5},
  };
  for (const auto& [score, stars] : cases) EXPECT_EQ(stars_for(score, 100), stars) << score;
  EXPECT_EQ(stars_for(100, 0), 0);  // no chart
  // A whole combo of Good reaches 40 %: two stars; of Great, 70 %: four.
  ScoreSheet good, great;
  for (int i = 0; i < 100; ++i) {
    good.hit(Grade::kGood, i);
    great.hit(Grade::kGreat, i);
  }
  EXPECT_EQ(good.stars(100), 2);
  EXPECT_EQ(great.stars(100), 4);
}

TEST(Score, ASustainHeldScoresPerBeatAtTheMultiplierOfTheMoment) {
  ScoreSheet s;
  s.hit(Grade::kPerfect, 1);
  // Half a beat held: 12.5 points, of which 12 are scored and the half kept for later.
  s.hold(0.5);
  EXPECT_EQ(s.score, 100 + 12);
  s.hold(0.5);
  EXPECT_EQ(s.score, 100 + 25);
  EXPECT_EQ(s.sustain_points, 25);
  // Nothing held, or a length that is no length, scores nothing.
  for (const double none : {0.0, -1.0, std::nan("")}) s.hold(none);
  EXPECT_EQ(s.score, 125);
  // Hits during the hold raise the multiplier: the beats held after them count double.
  for (int i = 2; i <= 10; ++i) s.hit(Grade::kPerfect, i);
  ASSERT_EQ(s.multiplier(), 2);
  s.hold(1);
  EXPECT_EQ(s.sustain_points, 25 + 2 * kSustainPointsPerBeat);
  EXPECT_EQ(s.score, 1000 + 25 + 50);
  // A sustain is no hit: no combo, no grade, no accuracy.
  EXPECT_EQ(s.combo, 10);
  EXPECT_EQ(s.grades, (std::array<int, 3>{10, 0, 0}));
  EXPECT_DOUBLE_EQ(s.accuracy(10), 1);
  // A miss ends the multiplier for the beats that follow it.
  s.miss(11);
  s.hold(1);
  EXPECT_EQ(s.sustain_points, 75 + kSustainPointsPerBeat);
}

TEST(Score, TheHighestScoreHoldsEverySustainAtTheHighestMultiplier) {
  // 100 notes (34000) and 40 beats of sustain: 4000 more. Holding none of them, every note
  // Perfect, is 34000 / 38000 = 89 %: four stars, not five.
  EXPECT_EQ(max_score(100, 40), 34000 + 40 * kSustainPointsPerBeat * kMaxMultiplier);
  EXPECT_EQ(max_score(100, 0.005), 34001);  // half a point is a point more to reach
  EXPECT_EQ(stars_for(34000, 100, 40), 4);
  EXPECT_EQ(stars_for(34000, 100), 5);
  ScoreSheet s;
  for (int i = 0; i < 100; ++i) s.hit(Grade::kPerfect, i);
  EXPECT_EQ(s.stars(100, 40), 4);
  s.hold(40);  // at 4x
  EXPECT_EQ(s.score, max_score(100, 40));
  EXPECT_EQ(s.stars(100, 40), 5);
}

TEST(Score, ScoresAreGroupedByThousands) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(grouped(v), text);
}

}  // namespace
}  // namespace tf
