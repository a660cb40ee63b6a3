#include "screens/score_results.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "core/json.hpp"
#include "core/score_texts.hpp"
#include "core/texts.hpp"

namespace tf {

namespace {
constexpr int kWhite = 16777215;
constexpr double kUnearnedStarAlpha = 0.22;

void centred(Renderer& r, double cx, double top, const std::string& text, double scale) {
  r.draw_text_2d(cx - r.text_width(text) * scale / 2, top, text, scale);
}

template <typename T>
std::string printed(const char* form, T v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, form, v);
  return buf;
}
}  // namespace

void Puntuacion::create() {
  const PlayRecord& p = game().play;
  const ScoreSheet& s = p.score;
  score = static_cast<double>(s.score);
  stars = s.stars(p.chart_notes, p.sustain.beats);
  accuracy = s.accuracy(p.chart_notes);
  max_combo = s.max_combo();
  misses = s.misses;
  for (size_t i = 0; i < grades.size(); ++i) grades[i] = s.grades[i];
}

void Puntuacion::draw() {
  using namespace results;
  Renderer& r = R();
  for (int i = 0; i < 5; ++i) {
    r.set_alpha(i < stars ? 1 : kUnearnedStarAlpha);
    r.draw_image_2d("estrella", x + (i - 2) * kStarStep, y + kStarsTop + kStarSize / 2,
                    kStarSize / 48, kStarSize / 48);
  }
  r.set_alpha(1);
  r.set_colour(kWhite);
  const Texts& tr = game().texts;
  const bool spanish = tr.language() == Language::kSpanish;
  centred(r, x, y + kScoreTop, grouped(static_cast<int64_t>(score), spanish ? '.' : ','),
          kScoreScale);
  std::string share = printed("%.1f", std::floor(accuracy * 1000) / 10);
  if (spanish) std::replace(share.begin(), share.end(), '.', ',');
  // The accuracy and the longest combo side by side, centred together.
  const std::string accuracy_text = fill(tr(score_texts::kAccuracy), {share});
  const std::string combo_text =
      fill(tr(score_texts::kMaxCombo), {std::to_string(static_cast<int>(max_combo))});
  const double gap = r.text_width("   ") * kFiguresScale;
  const double w1 = r.text_width(accuracy_text) * kFiguresScale;
  const double left = x - (w1 + gap + r.text_width(combo_text) * kFiguresScale) / 2;
  r.draw_text_2d(left, y + kFiguresTop, accuracy_text, kFiguresScale);
  r.draw_text_2d(left + w1 + gap, y + kFiguresTop, combo_text, kFiguresScale);
  for (int i = 0; i < 4; ++i) {
    const double cx = x + (i - 1.5) * kColumnStep;
    const bool miss = i == 3;
    const score_texts::GradeLook look =
        miss ? score_texts::GradeLook{score_texts::kMiss, score_texts::kMissColour}
             : score_texts::grade_look(kGrades[static_cast<size_t>(i)].grade);
    r.set_colour(look.colour);
    centred(r, cx, y + kGradeNamesTop, tr(look.label), kGradeNamesScale);
    r.set_colour(kWhite);
    const double n = miss ? misses : grades[static_cast<size_t>(i)];
    centred(r, cx, y + kGradeCountsTop, std::to_string(static_cast<long long>(n)),
            kGradeCountsScale);
  }
  r.set_alpha(1);
}

void Puntuacion::report_fields(Json& out) const {
  out.field("score", score)
      .field("stars", stars)
      .field("accuracy", accuracy)
      .field("max_combo", max_combo)
      .field("misses", misses);
  out.key("grades").begin_object();
  for (const GradeRow& row : kGrades) out.field(row.name, grades[static_cast<size_t>(row.grade)]);
  out.end_object();
}

double FranjaError::across(double offset_ms) const {
  if (half_window_ms <= 0) return 0;
  return std::clamp(offset_ms / half_window_ms, -1.0, 1.0) * results::kStripHalf;
}

void FranjaError::create() {
  const PlayRecord& p = game().play;
  half_window_ms = p.half_window_ms;
  mean_ms = p.mean_error_ms();
  hits = static_cast<double>(p.offsets_ms.size());
  std::map<int, int> by_unit;
  for (const double o : p.offsets_ms) ++by_unit[static_cast<int>(std::lround(across(o)))];
  columns.assign(by_unit.begin(), by_unit.end());
}

void FranjaError::draw() {
  using namespace results;
  Renderer& r = R();
  const double top = y + kStripTop, bottom = y + kStripBottom;
  r.set_colour(0);
  r.set_alpha(0.55);
  r.draw_rect_2d(x - kStripHalf, top, x + kStripHalf, bottom, false);
  // The grades' zones, widest first, each over the one before.
  for (auto it = kGrades.rbegin(); it != kGrades.rend(); ++it) {
    const double half = it->within * kStripHalf;
    r.set_colour(score_texts::grade_look(it->grade).colour);
    r.set_alpha(0.16);
    r.draw_rect_2d(x - half, top, x + half, bottom, false);
  }
  r.set_colour(kWhite);
  r.set_alpha(0.5);
  r.draw_rect_2d(x - 0.5, top, x + 0.5, bottom, false);  // the arrival
  for (const auto& [unit, count] : columns) {
    r.set_alpha(std::min(1.0, 0.45 + 0.15 * count));
    r.draw_rect_2d(x + unit - 0.75, top + 3, x + unit + 0.75, bottom - 3, false);
  }
  if (hits > 0) {
    // The mean: a taller mark in the hint's colour of the lesson below.
    const double m = x + across(mean_ms);
    r.set_colour(make_colour(255, 200, 90));
    r.set_alpha(1);
    r.draw_rect_2d(m - 1.5, top - 5, m + 1.5, bottom + 5, false);
  }
  r.set_colour(kWhite);
  r.set_alpha(0.85);
  const double label_top = top + (kStripBottom - kStripTop) / 2 - 50 * kStripLabelScale / 2;
  const Texts& tr = game().texts;
  const std::string early = tr(score_texts::kEarly), late = tr(score_texts::kLate);
  const double early_w = r.text_width(early) * kStripLabelScale;
  r.draw_text_2d(x - kStripHalf - kStripLabelGap - early_w, label_top, early, kStripLabelScale);
  r.draw_text_2d(x + kStripHalf + kStripLabelGap, label_top, late, kStripLabelScale);
  r.set_alpha(1);
}

void FranjaError::report_fields(Json& out) const {
  out.field("half_window_ms", half_window_ms).field("mean_ms", mean_ms).field("hits", hits);
}

}  // namespace tf
