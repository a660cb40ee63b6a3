#include "screens/leccion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/json.hpp"
#include "core/score_texts.hpp"

namespace tf {

namespace {
constexpr int kText = 16777215;  // white
constexpr int kHintColour = make_colour(255, 200, 90);
constexpr int kBestColour = make_colour(255, 225, 60);
constexpr double kScale = 0.42;
constexpr double kLineStep = 25;

std::string printed(const char* format, double a, double b = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// A line longer than the screen is drawn smaller, to fit (a long best line, a Spanish line).
void centred(Renderer& r, double cx, double y, const std::string& text) {
  constexpr double kRoom = 460;
  const double scale = std::min(kScale, kRoom / std::max(1.0, r.text_width(text)));
  r.draw_text_2d(cx - r.text_width(text) * scale / 2, y, text, scale);
}
}  // namespace

std::vector<std::string> Leccion::lines_for(const PlayRecord& p, const Texts& tr, bool* hint) {
  std::vector<std::string> out;
  const auto whole = [](double v) { return printed("%.0f", v); };
  out.push_back(fill(tr("{} % of the notes hit"), {whole(std::floor(p.share() * 100))}));
  bool off = false;
  if (p.timed_hits > 0) {
    const double mean = p.mean_error_ms(), spread = p.error_spread_ms();
    const double shown = std::round(std::abs(mean));
    if (shown == 0) {
      out.push_back(fill(tr("On time on average, spread {} ms"), {whole(spread)}));
    } else {
      out.push_back(fill(tr(mean > 0 ? "{} ms late on average, spread {} ms"
                                     : "{} ms early on average, spread {} ms"),
                         {whole(shown), whole(spread)}));
    }
    off = p.frame_ms > 0 && std::abs(mean) > p.frame_ms;
    if (off) out.push_back(tr("Over a frame off: try Calibrate"));
  }
  if (hint) *hint = off;
  return out;
}

void Leccion::create() {
  lines = lines_for(game().play, game().texts, &hint);
  new_best = game().play.new_best;
  new_best_score = game().play.new_best_score;
  // A best that could not be written outweighs one that waits, which outweighs one written.
  auto weight = [](SaveOutcome s) {
    return s == SaveOutcome::kFailed ? 2 : s == SaveOutcome::kLater ? 1 : 0;
  };
  for (const auto& [beaten, outcome] : {std::pair{new_best, game().play.best_saved},
                                        std::pair{new_best_score, game().play.best_score_saved}}) {
    if (beaten && weight(outcome) > weight(saved)) saved = outcome;
  }
}

void Leccion::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  double y = this->y;
  for (size_t i = 0; i < lines.size(); ++i) {
    r.set_colour(hint && i + 1 == lines.size() ? kHintColour : kText);
    centred(r, x, y, lines[i]);
    y += kLineStep;
  }
  if (const char* best = best_line(new_best, new_best_score, saved)) {
    // The player learns here when a best did not reach the file (a full disk, a busy folder).
    r.set_colour(saved == SaveOutcome::kFailed ? kHintColour : kBestColour);
    centred(r, x, y, game().texts(best));
  }
}

void Leccion::report_fields(Json& out) const {
  out.key("lines").begin_array();
  for (const auto& l : lines) out.value(l);
  out.end_array();
  out.field("hint", hint).field("new_best", new_best).field("new_best_score", new_best_score);
  if ((new_best || new_best_score) && saved != SaveOutcome::kSaved)
    out.field("saved", saved == SaveOutcome::kLater ? "later" : "no");
}

const char* Leccion::best_line(bool hits, bool score, SaveOutcome saved) {
  const int which = hits && score ? 2 : score ? 1 : hits ? 0 : -1;
  if (which < 0) return nullptr;
  const int how = saved == SaveOutcome::kLater ? 1 : saved == SaveOutcome::kFailed ? 2 : 0;
  return score_texts::kNewBest[which][how];
}

}  // namespace tf
