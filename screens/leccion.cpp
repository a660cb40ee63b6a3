#include "screens/leccion.hpp"

#include <cmath>
#include <cstdio>

#include "core/json.hpp"

namespace tf {

namespace {
constexpr int kText = 16777215;  // white
constexpr int kHintColour = make_colour(255, 200, 90);
constexpr int kBestColour = make_colour(255, 225, 60);
constexpr double kScale = 0.42;
constexpr double kLineStep = 27;

std::string printed(const char* format, double a, double b = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

void centred(Renderer& r, double cx, double y, const std::string& text) {
  r.draw_text_2d(cx - r.text_width(text) * kScale / 2, y, text, kScale);
}
}  // namespace

std::vector<std::string> Leccion::lines_for(const PlayRecord& p, const Texts& tr, bool* hint) {
  std::vector<std::string> out;
  const auto whole = [](double v) { return printed("%.0f", v); };
  out.push_back(fill(tr("{} % of the notes hit"), {whole(std::floor(p.share() * 100))}));
  out.push_back(fill(tr("Longest streak {}"), {whole(p.longest_streak)}));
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
  saved = game().play.best_saved;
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
  if (new_best) {
    // The player learns here when the best did not reach the file (a full disk, a busy folder).
    r.set_colour(saved == SaveOutcome::kFailed ? kHintColour : kBestColour);
    centred(r, x, y, game().texts(best_line(saved)));
  }
}

void Leccion::report_fields(Json& out) const {
  out.key("lines").begin_array();
  for (const auto& l : lines) out.value(l);
  out.end_array();
  out.field("hint", hint).field("new_best", new_best);
  if (new_best && saved != SaveOutcome::kSaved)
    out.field("saved", saved == SaveOutcome::kLater ? "later" : "no");
}

const char* Leccion::best_line(SaveOutcome saved) {
  switch (saved) {
    case SaveOutcome::kLater:
      return "New best! (to be saved)";
    case SaveOutcome::kFailed:
      return "New best, but not saved";
    case SaveOutcome::kSaved:
      break;
  }
  return "New best!";
}

}  // namespace tf
