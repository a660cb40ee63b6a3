#include "screens/menu_backdrops.hpp"

namespace tf {

namespace {
constexpr int kWhite = 16777215;
constexpr double kHeadingScale = 0.8;
constexpr double kHeadingY = 58;  // just below the banner's 50 pixels
constexpr int kSongsPerPage = 6;
}  // namespace

void TitleArt::draw() {
  R().set_alpha(1);
  R().draw_image_2d("title", x, y, 1, 1);
  // Its line in Spanish: the strip of the drawing that holds it, over the English.
  if (game().texts.language() == Language::kSpanish)
    R().draw_image_2d("title_line_es", x, y - 400 + 277, 1, 1);
}

std::string FondoMenu::heading(const Texts& texts, int first_song) {
  // A plain hyphen: the font's glyph set is Latin-1.
  return fill(texts("SONGS {}-{}"),
              {std::to_string(first_song), std::to_string(first_song + kSongsPerPage - 1)});
}

void FondoMenu::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  r.draw_image_2d("menu_bg", x, y, 1, 1);
  r.set_colour(kWhite);
  const std::string text = heading(game().texts, first_song_);
  const double w = r.text_width(text) * kHeadingScale;
  r.draw_text_2d(x - w / 2, kHeadingY, text, kHeadingScale);
}

void FondoResumen::draw() {
  R().set_alpha(1);
  R().draw_image_2d("results_bg", x, y, 1, 1);
  if (game().texts.language() == Language::kSpanish)
    R().draw_image_2d("results_heading_es", x, y - 400 + 90, 1, 1);
}

}  // namespace tf
