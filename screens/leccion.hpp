// Leccion: what the results screen adds under its score, so that a result teaches: the share of
// the chart's notes that were hit, how early or late the hits came on average and how widely
// they spread (the figures the hits were graded by), a hint to calibrate when that average is off
// by more than a frame, and which best the play beat: its hit count, its score or both (saying so
// when it could not be written, or waits for a busy save folder). Taken once, when it is created,
// from the play just ended (game.play).
#pragma once

#include <string>
#include <vector>

#include "core/game.hpp"

namespace tf {

class Leccion : public GameEntity {
 public:
  std::vector<std::string> lines;
  bool new_best = false;                    // the hit count beat the stored best
  bool new_best_score = false;              // the score beat the stored best score
  SaveOutcome saved = SaveOutcome::kSaved;  // the worst of what became of their writes
  bool hint = false;

  void create() override;
  void draw() override;
  void report_fields(Json& out) const override;

  // The lines for a play's figures, the new best apart.
  static std::vector<std::string> lines_for(const PlayRecord& play, const Texts& texts,
                                            bool* hint = nullptr);
  // What the last line says of the bests beaten and of their writes (in English: the table's
  // key); null for none.
  static const char* best_line(bool hits, bool score, SaveOutcome saved);
};

}  // namespace tf
