#include "core/score.hpp"

#include <algorithm>
#include <cmath>

namespace tf {

Grade grade_for(double offset_ms, double half_window_ms) {
  const double d = std::abs(offset_ms);
  for (const GradeRow& row : kGrades) {
    if (d <= row.within * half_window_ms) return row.grade;
  }
  // A press's own time may put it a little outside the window the frame found the note in.
  return Grade::kGood;
}

int multiplier_for(int combo) {
  return std::min(kMaxMultiplier, 1 + std::max(0, combo) / kComboStep);
}

int64_t max_score(int notes, double sustain_beats) {
  int64_t total = 0;
  const int64_t perfect = grade_row(Grade::kPerfect).points;
  // Each step of the multiplier lasts kComboStep notes; the last lasts the rest of the chart.
  int64_t left = std::max(0, notes);
  for (int m = 1; m <= kMaxMultiplier && left > 0; ++m) {
    const int64_t n = m == kMaxMultiplier ? left : std::min<int64_t>(left, kComboStep);
    total += n * m * perfect;
    left -= n;
  }
  if (sustain_beats > 0) {
    total +=
        static_cast<int64_t>(std::ceil(sustain_beats * kSustainPointsPerBeat * kMaxMultiplier));
  }
  return total;
}

int stars_for(int64_t score, int notes, double sustain_beats) {
  const int64_t best = max_score(notes, sustain_beats);
  if (best <= 0) return 0;
  const double share = static_cast<double>(score) / static_cast<double>(best);
  int stars = 0;
  for (const double s : kStarShares) stars += share >= s;
  return stars;
}

std::string grouped(int64_t score, char mark) {
  std::string digits = std::to_string(score < 0 ? -score : score), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += mark;
    out += digits[i];
  }
  return score < 0 ? "-" + out : out;
}

void ScoreSheet::hit(Grade g, double arrival) {
  const GradeRow& row = grade_row(g);
  score += static_cast<int64_t>(row.points) * multiplier();
  base_points += row.points;
  ++grades[static_cast<int>(g)];
  ++combo;
  arrivals_.push_back(arrival);
  if (arrivals_.size() > kKeptArrivals) arrivals_.pop_front();
}

void ScoreSheet::miss(double arrival) {
  ++misses;
  std::deque<double> after;
  for (const double a : arrivals_) {
    if (a >= arrival) after.push_back(a);
  }
  const int next = static_cast<int>(after.size());
  longest_ = std::max(longest_, combo - next);
  combo = next;
  arrivals_ = std::move(after);
}

void ScoreSheet::hold(double beats) {
  if (!(beats > 0)) return;
  held_points_ += beats * kSustainPointsPerBeat * multiplier();
  const auto whole = static_cast<int64_t>(std::floor(held_points_));
  score += whole - sustain_points;
  sustain_points = whole;
}

double ScoreSheet::accuracy(int notes) const {
  if (notes <= 0) return 0;
  return static_cast<double>(base_points) /
         (static_cast<double>(notes) * grade_row(Grade::kPerfect).points);
}

}  // namespace tf
