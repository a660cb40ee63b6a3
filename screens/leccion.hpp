// Leccion: what the results screen adds under its bar and buttons, so that a result teaches: the
// share of the chart's notes that were hit, the longest streak, how early or late the hits came
// on average and how widely they spread, a hint to calibrate when that average is off by more
// than a frame, and "New best!" when the play beat the stored best (saying so when the best could
// not be written, or waits for a busy save folder). Taken once, when it is created, from the play
// just ended (game.play).
#pragma once

#include <string>
#include <vector>

#include "core/game.hpp"

namespace tf {

class Leccion : public GameEntity {
 public:
  std::vector<std::string> lines;
  bool new_best = false;
  SaveOutcome saved = SaveOutcome::kSaved;
  bool hint = false;

  void create() override;
  void draw() override;
  void report_fields(Json& out) const override;

  // The lines for a play's figures, the new best apart.
  static std::vector<std::string> lines_for(const PlayRecord& play, const Texts& texts,
                                            bool* hint = nullptr);
  // The new best's line, as its write went (in English: the table's key).
  static const char* best_line(SaveOutcome saved);
};

}  // namespace tf
