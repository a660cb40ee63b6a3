// The score during play, where the play screen leaves room for it.
//
// Puntaje: the score, and under it the combo and the multiplier, in the band between the progress
// frame and the far end of the neck: above every note, clear of the frame, the time label and the
// hit counter. Calificacion: each lane's last judgement for a moment under its button, where no
// note passes: the grade, and EARLY or LATE under a grade short of Perfect; MISS for a note let
// pass. Both draw in screen units, over the scene and under the pause's veil.
#pragma once

#include "core/game.hpp"

namespace tf {

namespace hud {
// The band above the neck: the score's text from kScoreTop, the combo's row from kComboTop.
inline constexpr double kScoreTop = 57, kScoreScale = 0.6;
inline constexpr double kComboTop = 99, kComboScale = 0.45;
inline constexpr double kComboX = 185, kMultiplierX = 300;  // the row's two centres
// Under the buttons: each lane's label centred where the camera shows its button's near edge.
inline constexpr double kLabelX[3] = {62, 240, 418};
inline constexpr double kGradeTop = 759, kGradeScale = 0.46;
inline constexpr double kTimingTop = 781, kTimingScale = 0.34;
// A judgement shows in the frame of the hit and this many frames after it, fading in the last
// kFadeFrames of them.
inline constexpr int kShowFrames = 12, kFadeFrames = 4;
}  // namespace hud

class Puntaje : public GameEntity {
 public:
  void draw() override;
};

class Calificacion : public GameEntity {
 public:
  void draw() override;
};

}  // namespace tf
