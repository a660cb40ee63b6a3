// The play's score: each hit graded by how far from the note's arrival it came, points by grade
// times a multiplier that a combo of hits in a row earns, the misses, and the stars a score earns
// against the most a chart allows. Every rule of what a play earns stands here (docs/scoring.md
// gives them to players), so that a new way to earn points is added in one place.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace tf {

enum class Grade { kPerfect, kGreat, kGood };
inline constexpr int kGradeCount = 3;

struct GradeRow {
  Grade grade;
  const char* name;  // as the report and the trace name it
  double within;     // the largest distance from the arrival, as a share of half the window
  int points;        // before the multiplier
};

// A hit further from the arrival than Great's share, up to the window's edge, is Good.
inline constexpr std::array<GradeRow, kGradeCount> kGrades = {{
    {Grade::kPerfect, "Perfect", 1.0 / 3, 100},
    {Grade::kGreat, "Great", 2.0 / 3, 70},
    {Grade::kGood, "Good", 1.0, 40},
}};

constexpr const GradeRow& grade_row(Grade g) {
  return kGrades[static_cast<int>(g)];
}

// The grade of a hit offset_ms from its note's arrival (negative: early), in a song whose window
// reaches half_window_ms on either side of the arrival on average.
Grade grade_for(double offset_ms, double half_window_ms);

// The multiplier rises by one for every kComboStep hits in a row, up to kMaxMultiplier.
inline constexpr int kComboStep = 10;
inline constexpr int kMaxMultiplier = 4;
int multiplier_for(int combo);

// Stars by the share of the highest score the chart allows: at least kStarShares[k] earns k + 1.
inline constexpr std::array<double, 5> kStarShares = {0.15, 0.30, 0.50, 0.70, 0.90};

// A held sustain scores this much for every beat of its tail held, at the multiplier of the
// moment; it is no hit: it joins no combo and has no grade.
inline constexpr int kSustainPointsPerBeat = 25;

// Every note Perfect, in one combo, and every sustain held to its end at the highest multiplier.
int64_t max_score(int notes, double sustain_beats = 0);
int stars_for(int64_t score, int notes, double sustain_beats = 0);

// A score in digits grouped by thousands: "123,456" (or with another mark: "123.456").
std::string grouped(int64_t score, char mark = ',');

// The combo counts hits in a row in the order the notes come, not the order they are judged
// in: a note is missed only once it has left the window, after the line, so a later note (of
// another lane) can be hit before an earlier one is known to be missed. That hit then begins the
// combo that follows the miss. A note's arrival is any number that grows with the moment it
// reaches the hit line (the play uses the distance up the neck the chart placed it at).
struct ScoreSheet {
  int64_t score = 0;
  int64_t base_points = 0;  // the hits' points without the multiplier
  int combo = 0;            // hits in a row so far
  int misses = 0;
  std::array<int, kGradeCount> grades{};
  int64_t sustain_points = 0;  // of the score, what sustains held earned (multiplier included)

  // The multiplier the next hit scores at.
  int multiplier() const { return multiplier_for(combo); }
  int max_combo() const { return longest_ > combo ? longest_ : combo; }
  // A hit scores its grade's points at the multiplier earned before it, then joins the combo.
  void hit(Grade g, double arrival);
  // A note that passed untapped ends the combo: the hits of notes that come after it, or with it
  // (a chord's other notes), stay as the start of the next one.
  void miss(double arrival);
  // beats more of a sustain's tail held: their points at the multiplier the combo stands at now.
  // Fractions of a point are kept until they make whole ones.
  void hold(double beats);
  // Base points over those of every note Perfect: 0..1.
  double accuracy(int notes) const;
  int stars(int notes, double sustain_beats = 0) const {
    return stars_for(score, notes, sustain_beats);
  }

  // The arrivals of the combo's latest hits kept: a miss is known at most a window after its
  // note's arrival, and no more hits than this come within a window.
  static constexpr size_t kKeptArrivals = 64;

 private:
  int longest_ = 0;              // the longest combo a miss has ended
  std::deque<double> arrivals_;  // of the combo's latest hits, as judged
  double held_points_ = 0;       // sustain points, fractions included
};

}  // namespace tf
