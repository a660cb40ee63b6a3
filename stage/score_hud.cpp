#include "stage/score_hud.hpp"

#include <cstdio>
#include <string>

#include "core/play_view.hpp"
#include "core/score_texts.hpp"
#include "core/texts.hpp"

namespace tf {

namespace {
constexpr int kWhite = 16777215;
// Behind each text a dark copy, a little down and right, keeps it readable over whatever hue the
// background takes.
constexpr double kShadow = 2, kShadowAlpha = 0.55;

void shadowed(Renderer& r, double cx, double top, const std::string& text, double scale, int colour,
              double alpha) {
  const double x = cx - r.text_width(text) * scale / 2;
  r.set_colour(0);
  r.set_alpha(alpha * kShadowAlpha);
  r.draw_text_2d(x + kShadow, top + kShadow, text, scale);
  r.set_colour(colour);
  r.set_alpha(alpha);
  r.draw_text_2d(x, top, text, scale);
}

// Digits grouped by thousands as the player's language writes them.
char thousands_mark(const Texts& tr) {
  const bool spanish = tr.language() == Language::kSpanish;
  return spanish ? '.' : ',';
}

int multiplier_colour(int m) {
  switch (m) {
    case 1:
      return kWhite;
    case 2:
      return make_colour(120, 230, 130);
    case 3:
      return make_colour(110, 200, 255);
    default:
      return make_colour(255, 215, 60);
  }
}
}  // namespace

void Puntaje::draw() {
  Renderer& r = R();
  const Texts& tr = game().texts;
  const ScoreSheet& s = game().play.score;
  shadowed(r, kDesignWidth / 2, hud::kScoreTop, grouped(s.score, thousands_mark(tr)),
           hud::kScoreScale, kWhite, 1);
  shadowed(r, hud::kComboX, hud::kComboTop,
           fill(tr(score_texts::kCombo), {std::to_string(s.combo)}), hud::kComboScale, kWhite, 1);
  shadowed(r, hud::kMultiplierX, hud::kComboTop,
           fill(tr(score_texts::kMultiplier), {std::to_string(s.multiplier())}), hud::kComboScale,
           multiplier_colour(s.multiplier()), 1);
  r.set_alpha(1);
}

void Calificacion::draw() {
  Renderer& r = R();
  const Texts& tr = game().texts;
  const uint64_t now = rt().frame_number();
  for (size_t lane = 0; lane < 3; ++lane) {
    const LaneFeedback& f = game().play.lane_feedback[lane];
    if (f.frame == 0 || now - f.frame > hud::kShowFrames) continue;
    const auto left = static_cast<double>(hud::kShowFrames - (now - f.frame));
    const double alpha = left >= hud::kFadeFrames ? 1 : (left + 1) / (hud::kFadeFrames + 1);
    // Under the lane's button, wherever the lefty flip puts it.
    const double cx = game().view.lefty ? kPlayFieldWidth - hud::kLabelX[lane] : hud::kLabelX[lane];
    if (f.missed) {
      shadowed(r, cx, hud::kGradeTop, tr(score_texts::kMiss), hud::kGradeScale,
               score_texts::kMissColour, alpha);
      continue;
    }
    const score_texts::GradeLook look = score_texts::grade_look(f.grade);
    shadowed(r, cx, hud::kGradeTop, tr(look.label), hud::kGradeScale, look.colour, alpha);
    if (f.timed && f.grade != Grade::kPerfect) {
      shadowed(r, cx, hud::kTimingTop,
               tr(f.offset_ms < 0 ? score_texts::kEarly : score_texts::kLate), hud::kTimingScale,
               kWhite, alpha);
    }
  }
  r.set_alpha(1);
}

}  // namespace tf
