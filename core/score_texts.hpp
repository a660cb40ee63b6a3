// Every text the score draws, on the play screen and the results screen, in one place, in English:
// each is a key of the text table (core/texts_table.cpp), which gives its Spanish. "{}" marks
// where a number goes (core/texts.hpp's fill). Also the colours the grades are drawn in.
#pragma once

#include "core/score.hpp"
#include "platform/renderer.hpp"

namespace tf::score_texts {

// The grades as drawn (the report and the trace keep the names of core/score.hpp).
inline constexpr const char* kPerfect = "PERFECT";
inline constexpr const char* kGreat = "GREAT";
inline constexpr const char* kGood = "GOOD";
inline constexpr const char* kMiss = "MISS";
inline constexpr const char* kEarly = "EARLY";
inline constexpr const char* kLate = "LATE";

// The play screen.
inline constexpr const char* kCombo = "COMBO {}";       // hits in a row
inline constexpr const char* kMultiplier = "\u00d7{}";  // the multiplier, "×2"

// The results screen.
inline constexpr const char* kAccuracy = "Accuracy {} %";
inline constexpr const char* kMaxCombo = "Max combo {}";
// Which best a play beat (its hit count, its score, both), by how its write went: written,
// waiting for a busy save folder, failed.
inline constexpr const char* kNewBest[3][3] = {
    {"New best hit count!", "New best hit count! (to be saved)",
     "New best hit count, but not saved"},
    {"New best score!", "New best score! (to be saved)", "New best score, but not saved"},
    {"New best score and hit count!", "New best score and hit count! (to be saved)",
     "New best score and hit count, but not saved"},
};

// A grade as drawn: its label and colour.
struct GradeLook {
  const char* label;
  int colour;
};
constexpr GradeLook grade_look(Grade g) {
  switch (g) {
    case Grade::kPerfect:
      return {kPerfect, make_colour(255, 225, 60)};
    case Grade::kGreat:
      return {kGreat, make_colour(110, 230, 120)};
    case Grade::kGood:
      break;
  }
  return {kGood, make_colour(120, 190, 255)};
}
inline constexpr int kMissColour = make_colour(255, 90, 80);

}  // namespace tf::score_texts
