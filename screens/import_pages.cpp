#include "screens/import_pages.hpp"

#include <cmath>

#include "core/sounds.hpp"
#include "screens/navigation.hpp"
#include "songs/miniatura_importada.hpp"

namespace tf {

namespace {
constexpr int kWhite = 16777215;
constexpr double kHeadingScale = 0.8;
constexpr double kHeadingY = 58;
// The grid, arrows and banner of the built-in song-select pages.
constexpr double kThumbX[2] = {120, 360};
constexpr double kThumbY[3] = {205, 415, 625};
constexpr double kArrowY = 760;
constexpr double kLeftArrowX = 60, kRightArrowX = 420;
constexpr double kCentreX = 240, kCentreY = 400;
constexpr double kButtonHalfW = 100, kButtonHalfH = 28;

int pages(const Game& g) {
  const int n = static_cast<int>(g.songs.songs().size());
  return (n + kSongsPerImportPage - 1) / kSongsPerImportPage;
}
int page(const Game& g) {
  return static_cast<int>(std::lround(g.G.PaginaImportadas));
}

void creation_code(Game& g) {
  GameGlobals& G = g.G;
  G.Room = "MenuImportadas";
  G.Pista.reset();
  G.Guitarras.reset();
  G.PistasExtra.clear();
  G.Cancion = 0;
  G.ContadorAciertos = 0;
  G.AvanceAcierto = -192;
  // A page beyond the last (songs gone since) shows the last one.
  if (page(g) >= pages(g)) G.PaginaImportadas = std::max(0, pages(g) - 1);
  const int first = page(g) * kSongsPerImportPage;
  const int n = static_cast<int>(g.songs.songs().size());
  for (int i = 0; i < kSongsPerImportPage && first + i < n; ++i) {
    auto* t = static_cast<MiniaturaImportada*>(
        g.rt.create(kMiniaturaImportada, kThumbX[i % 2], kThumbY[i / 2]));
    t->cancion = first + i;
  }
  if (page(g) + 1 < pages(g)) g.rt.create(kFlechaImportadasDer, kRightArrowX, kArrowY);
}

TypeInfo shape(double half_w, double half_h, int depth = 0) {
  TypeInfo t;
  t.has_shape = true;
  t.shape = {-half_w, -half_h, half_w, half_h};
  t.depth = depth;
  return t;
}
}  // namespace

std::string FondoImportadas::heading(int page, int songs, const Texts* texts) {
  const int first = page * kSongsPerImportPage + 1;
  const int last = std::min(songs, first + kSongsPerImportPage - 1);
  const char* pattern = "YOUR SONGS {}-{} OF {}";
  return fill(texts ? (*texts)(pattern) : pattern,
              {std::to_string(first), std::to_string(last), std::to_string(songs)});
}

void FondoImportadas::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  r.draw_image_2d("menu_bg", x, y, 1, 1);
  r.set_colour(kWhite);
  const std::string text =
      heading(page(game()), static_cast<int>(game().songs.songs().size()), &game().texts);
  const double scale = std::min(kHeadingScale, 440 / std::max(1.0, r.text_width(text)));
  r.draw_text_2d(x - r.text_width(text) * scale / 2, kHeadingY, text, scale);
}

void FlechaImportadasIzq::pointer_released() {
  game().audio.play(kSndNext, kSoundPriority);
  if (page(game()) == 0) {
    rt().goto_previous();
  } else {
    G().PaginaImportadas = page(game()) - 1;
    rt().goto_screen("MenuImportadas");
  }
}

void FlechaImportadasIzq::draw() {
  R().draw_image_2d("flecha", x, y, -1, 1);
}

void FlechaImportadasDer::pointer_released() {
  game().audio.play(kSndNext, kSoundPriority);
  G().PaginaImportadas = page(game()) + 1;
  rt().goto_screen("MenuImportadas");
}

void FlechaImportadasDer::draw() {
  R().draw_image_2d("flecha", x, y, 1, 1);
}

void BotonDificultad::pointer_released() {
  game().audio.play(kSndNext, kSoundPriority);
  const int next = (static_cast<int>(std::lround(G().DificultadImportadas)) + 1) % kDifficulties;
  G().DificultadImportadas = next;
  rt().goto_screen("MenuImportadas");  // every thumbnail reads its best at the new difficulty
}

void BotonDificultad::draw() {
  Renderer& r = R();
  r.set_alpha(0.7);
  r.set_colour(0);
  r.draw_rect_2d(x - kButtonHalfW, y - kButtonHalfH, x + kButtonHalfW, y + kButtonHalfH, false);
  r.set_alpha(1);
  r.set_colour(kWhite);
  r.draw_rect_2d(x - kButtonHalfW, y - kButtonHalfH, x + kButtonHalfW, y + kButtonHalfH, true);
  std::string name(
      kDifficultyNames[static_cast<size_t>(std::lround(G().DificultadImportadas) % kDifficulties)]);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  name = game().texts(name);
  const double scale = 0.55;
  r.draw_text_2d(x - r.text_width(name) * scale / 2, y - 16, name, scale);
}

std::vector<Placement> menu2_more_layout(Game& game) {
  if (game.songs.empty()) return {};
  return {{kFlechaDerecha, kRightArrowX, kArrowY, 0, false}};
}

void add_import_pages(Game& game) {
  register_entity<MiniaturaImportada>(game, kMiniaturaImportada, "MiniaturaImportada",
                                      shape(100, 100));
  TypeInfo backdrop;
  backdrop.depth = 1000;
  register_entity<FondoImportadas>(game, kFondoImportadas, "FondoImportadas", backdrop);
  register_entity<FlechaImportadasIzq>(game, kFlechaImportadasIzq, "FlechaImportadasIzq",
                                       shape(48, 32, -100));
  register_entity<FlechaImportadasDer>(game, kFlechaImportadasDer, "FlechaImportadasDer",
                                       shape(48, 32, -100));
  register_entity<BotonDificultad>(game, kBotonDificultad, "BotonDificultad",
                                   shape(kButtonHalfW, kButtonHalfH, -100));
  Game* g = &game;
  ScreenDef screen;
  screen.name = "MenuImportadas";
  screen.fps = 30;
  screen.layout = {
      {kAtras, 0, 0, 0, false},
      {kFondoImportadas, kCentreX, kCentreY, 0, false},
      {kFlechaImportadasIzq, kLeftArrowX, kArrowY, 0, false},
      {kBotonDificultad, kCentreX, kArrowY, 0, false},
      {kAgregarBanner, 0, 0, 0, false},
      {kFoco, 0, 0, 0, false},
  };
  screen.creation_code = [g] { creation_code(*g); };
  game.rt.add_screen(std::move(screen));
}

}  // namespace tf
