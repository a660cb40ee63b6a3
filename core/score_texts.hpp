// Every text the score draws, on the play screen and the results screen, in one place (a
// translation puts its own beside them), and the colours it draws the grades in. A %-form is
// printf's, with its arguments named.
#pragma once

#include "core/score.hpp"
#include "platform/renderer.hpp"

namespace tf::texts {

// The grades as drawn (the report and the trace keep the names of core/score.hpp).
inline constexpr const char* kPerfect = "PERFECT";
inline constexpr const char* kGreat = "GREAT";
inline constexpr const char* kGood = "GOOD";
inline constexpr const char* kMiss = "MISS";
inline constexpr const char* kEarly = "EARLY";
inline constexpr const char* kLate = "LATE";

// The play screen.
inline constexpr const char* kComboForm = "COMBO %d";       // hits in a row
inline constexpr const char* kMultiplierForm = "\u00d7%d";  // the multiplier, "×2"

// The results screen.
inline constexpr const char* kAccuracyForm = "Accuracy %.1f %%";
inline constexpr const char* kMaxComboForm = "Max combo %d";
// Which best a play beat, then how its write went: written, waiting for a busy save folder, failed.
inline constexpr const char* kNewBestHits = "New best hit count";
inline constexpr const char* kNewBestScore = "New best score";
inline constexpr const char* kNewBestBoth = "New best score and hit count";
inline constexpr const char* kBestSaved = "!";
inline constexpr const char* kBestToBeSaved = "! (to be saved)";
inline constexpr const char* kBestNotSaved = ", but not saved";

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

}  // namespace tf::texts
