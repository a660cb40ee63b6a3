#include "songs/miniatura.hpp"

#include <cstdio>
#include <utility>

#include "core/json.hpp"
#include "songs/catalogue.hpp"
#include "songs/song_start.hpp"
#include "store/progress.hpp"

namespace tf {

namespace {
constexpr double kCoverHalf = 100;  // covers are 200 x 200, drawn centred
constexpr double kBandTop = 100;    // the band lies 100 to 70 units above the position
constexpr double kBandBottom = 70;
constexpr double kBarAlpha = 0.7;
}  // namespace

std::string miniatura_image(int song) {
  char name[16];
  std::snprintf(name, sizeof name, "miniatura%02d", song);
  return name;
}

void MiniaturaBase::screen_start() {
  avance = read_best(game().ini, song());
  notas = find_song(song())->notas;
  Pixeles = kBarLength;
  ValorNota = Pixeles / notas;
  avanceBarra = ValorNota * avance;
}

void draw_best_bar(Renderer& r, double x, double y, double filled, int colour) {
  draw_best_bar(r, x - kCoverHalf, y - kBandTop, x + kCoverHalf, y - kBandBottom, filled, colour);
}

void draw_best_bar(Renderer& r, double left, double top, double right, double bottom, double filled,
                   int colour) {
  r.set_alpha(kBarAlpha);
  r.set_colour(0);
  r.draw_rect_2d(left, top, right, bottom, false);
  r.set_colour(colour);
  r.draw_rect_2d(left, top, left + filled, bottom, false);
  r.set_colour(colour);
  r.draw_rect_2d(left, top, right, bottom, true);
  r.set_alpha(1);
}

void MiniaturaBase::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  r.draw_image_2d(miniatura_image(song()), x, y, 1, 1);
  draw_best_bar(r, x, y, avanceBarra, static_cast<int>(G().colorMenu));
}

void MiniaturaBase::start_song() {
  IniciarCancion(game(), *find_song(song()));
}

void MiniaturaBase::report_fields(Json& out) const {
  out.field("avance", avance)
      .field("notas", notas)
      .field("Pixeles", Pixeles)
      .field("ValorNota", ValorNota)
      .field("avanceBarra", avanceBarra);
}

namespace {
// A touch counts anywhere on the cover.
TypeInfo cover_shape() {
  TypeInfo info;
  info.has_shape = true;
  info.shape = {-kCoverHalf, -kCoverHalf, kCoverHalf, kCoverHalf};
  return info;
}

// Miniatura2 .. Miniatura12, from index 0 for song 2.
template <int... I>
void register_numbered(Game& game, std::integer_sequence<int, I...>) {
  (register_entity<MiniaturaN<I + 2>>(game, kMiniatura + I + 1, "Miniatura" + std::to_string(I + 2),
                                      cover_shape()),
   ...);
}
}  // namespace

void register_miniaturas(Game& game) {
  register_entity<Miniatura>(game, kMiniatura, "Miniatura", cover_shape());
  register_numbered(game, std::make_integer_sequence<int, 11>{});
}

}  // namespace tf
