#include "screens/marcador.hpp"

#include <algorithm>
#include <cmath>

#include "core/json.hpp"
#include "songs/catalogue.hpp"
#include "songs/miniatura_importada.hpp"

namespace tf {

namespace {
constexpr int kWhite = 16777215;
constexpr double kTitleScale = 0.8;
constexpr double kScoreScale = 0.85;
constexpr double kTitleDy = -60;  // above the results bar
constexpr double kScoreDy = 72;   // below it

void centred(Renderer& r, double cx, double y, const std::string& text, double scale) {
  r.draw_text_2d(cx - r.text_width(text) * scale / 2, y, text, scale);
}
}  // namespace

std::string Marcador::score_text(double hits, double notes) {
  return std::to_string(std::llround(hits)) + " / " + std::to_string(std::llround(notes));
}

void Marcador::create() {
  const GameGlobals& g = G();
  const SongRow* row = find_song(static_cast<int>(std::lround(g.Cancion)));
  title = row ? std::string(row->title) : g.TituloImportado;
  // Against the notes the play had, not the declared count: a perfect play reads as every note
  // hit, never as more than all of them nor as notes missed.
  // The declared count only when no play has run.
  const PlayRecord& play = game().play;
  const bool played = play.start_frame > 0 || play.chart_notes > 0;
  score = score_text(g.ContadorAciertos, played ? play.chart_notes : g.Notas);
}

void Marcador::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  r.set_colour(kWhite);
  if (!title.empty()) {
    // A long title (an imported song's) is drawn smaller, down to a floor, and then shortened:
    // never beyond the screen's edges.
    constexpr double kWidth = 460, kLeast = 0.5;
    const double scale =
        std::clamp(kWidth / std::max(1.0, r.text_width(title)), kLeast, kTitleScale);
    const auto line = MiniaturaImportada::wrap(
        title, [&](const std::string& l) { return r.text_width(l) * scale <= kWidth; }, 1);
    if (!line.empty()) centred(r, x, y + kTitleDy, line[0], scale);
  }
  centred(r, x, y + kScoreDy, score, kScoreScale);
}

void Marcador::report_fields(Json& out) const {
  out.field("title", title).field("score", score);
}

}  // namespace tf
