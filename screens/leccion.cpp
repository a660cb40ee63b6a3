#include "screens/leccion.hpp"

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

void centred(Renderer& r, double cx, double y, const std::string& text) {
  r.draw_text_2d(cx - r.text_width(text) * kScale / 2, y, text, kScale);
}
}  // namespace

std::vector<std::string> Leccion::lines_for(const PlayRecord& p, bool* hint) {
  std::vector<std::string> out;
  out.push_back(printed("%.0f %% of the notes hit", std::floor(p.share() * 100)));
  bool off = false;
  if (p.timed_hits > 0) {
    const double mean = p.mean_error_ms(), spread = p.error_spread_ms();
    const double shown = std::round(std::abs(mean));
    if (shown == 0) {
      out.push_back(printed("On time on average, spread %.0f ms", spread));
    } else {
      out.push_back(printed(mean > 0 ? "%.0f ms late on average, spread %.0f ms"
                                     : "%.0f ms early on average, spread %.0f ms",
                            shown, spread));
    }
    off = p.frame_ms > 0 && std::abs(mean) > p.frame_ms;
    if (off) out.push_back("Over a frame off: try Calibrate");
  }
  if (hint) *hint = off;
  return out;
}

void Leccion::create() {
  lines = lines_for(game().play, &hint);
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
  if (const std::string best = best_line(new_best, new_best_score, saved); !best.empty()) {
    // The player learns here when a best did not reach the file (a full disk, a busy folder).
    r.set_colour(saved == SaveOutcome::kFailed ? kHintColour : kBestColour);
    centred(r, x, y, best);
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

std::string Leccion::best_line(bool hits, bool score, SaveOutcome saved) {
  const char* which = hits && score ? texts::kNewBestBoth
                      : score       ? texts::kNewBestScore
                      : hits        ? texts::kNewBestHits
                                    : nullptr;
  if (!which) return "";
  switch (saved) {
    case SaveOutcome::kLater:
      return std::string(which) + texts::kBestToBeSaved;
    case SaveOutcome::kFailed:
      return std::string(which) + texts::kBestNotSaved;
    case SaveOutcome::kSaved:
      break;
  }
  return std::string(which) + texts::kBestSaved;
}

}  // namespace tf
