// What the results screen shows of the score, below its bar and buttons, each taken once, when it
// is created, from the play just ended (game.play).
//
// Puntuacion: the stars (0 to 5, by the share of the highest score the chart allows), the score,
// the accuracy and the longest combo, and how many hits took each grade and how many notes were
// missed. FranjaError: the hit-error strip, one tick per timed hit at its offset from the note's
// arrival (early to the left, late to the right, across the song's hit window), the grades' zones
// behind them and the mean marked.
#pragma once

#include <array>
#include <vector>

#include "core/game.hpp"

namespace tf {

namespace results {
// Relative to the entity's position: its top edge, centred across.
inline constexpr double kStarsTop = 0, kStarSize = 44, kStarStep = 50;
inline constexpr double kScoreTop = 50, kScoreScale = 0.7;
inline constexpr double kFiguresTop = 92, kFiguresScale = 0.36;
// The small labels are 16.5 units high: 12 CSS pixels and more on a 360-pixel-wide phone.
inline constexpr double kGradeNamesTop = 120, kGradeNamesScale = 0.33;
inline constexpr double kGradeCountsTop = 138, kGradeCountsScale = 0.44;
inline constexpr double kColumnStep = 110;  // the four columns: the three grades and the misses
// The strip: from kStripTop to kStripBottom, kStripHalf to either side of the centre.
inline constexpr double kStripTop = 0, kStripBottom = 24, kStripHalf = 150;
inline constexpr double kStripLabelScale = 0.33, kStripLabelGap = 8;
}  // namespace results

class Puntuacion : public GameEntity {
 public:
  double score = 0;
  double stars = 0;
  double accuracy = 0;  // 0..1
  double max_combo = 0;
  double misses = 0;
  std::array<double, 3> grades{};

  void create() override;
  void draw() override;
  void report_fields(Json& out) const override;
};

class FranjaError : public GameEntity {
 public:
  double half_window_ms = 0;
  double mean_ms = 0;
  double hits = 0;  // timed hits: one tick each
  // Ticks by the strip's whole units they fall on, left to right, with how many fell on each;
  // however many hits the play had, the strip draws at most one tick per unit.
  std::vector<std::pair<int, int>> columns;

  void create() override;
  void draw() override;
  void report_fields(Json& out) const override;

  // Where an offset falls across the strip, from -kStripHalf to kStripHalf (held at the ends).
  double across(double offset_ms) const;
};

}  // namespace tf
