#include "screens/screens.hpp"

#include "core/game.hpp"
#include "gameplay/play_layout.hpp"
#include "gameplay/start3d.hpp"
#include "screens/navigation.hpp"

namespace tf {

namespace {

Placement at(int type, double x, double y) {
  return {type, x, y, 0, false};
}
Placement at(int type, double x, double y, int depth) {
  return {type, x, y, depth, true};
}

void song_select_creation_code(Game& g, const char* tag) {
  g.G.Room = tag;
  g.G.Pista.reset();
  g.G.Guitarras.reset();
  g.G.Cancion = 0;
  g.G.ContadorAciertos = 0;
  g.G.AvanceAcierto = -192;
}

// Page arrows sit at the bottom corners of the song-select pages; each page has only the arrow
// that leads to the other page.
constexpr double kArrowY = 760;

}  // namespace

void register_screens(Game& game) {
  TypeInfo atras;
  register_entity<Atras>(game, kAtras, "Atras", atras);
  TypeInfo arrow;
  arrow.has_shape = true;
  arrow.shape = {-48, -32, 48, 32};
  arrow.depth = -100;
  register_entity<FlechaDerecha>(game, kFlechaDerecha, "FlechaDerecha", arrow);
  register_entity<FlechaIzquierda>(game, kFlechaIzquierda, "FlechaIzquierda", arrow);

  Game* g = &game;
  Runtime& rt = game.rt;

  rt.add_screen({"room0", 30, {at(kAtras, 0, 0)}, [g] {
                   g->G.Room = "Inicio";
                   g->G.colorMenu = 65280;
                 }});

  rt.add_screen({"room1", 30, {at(kAtras, 0, 0), at(kFlechaDerecha, 420, kArrowY)}, [g] {
                   song_select_creation_code(*g, "Menu1");
                 }});

  rt.add_screen({"Menu2", 30, {at(kAtras, 0, 0), at(kFlechaIzquierda, 60, kArrowY)}, [g] {
                   song_select_creation_code(*g, "Menu2");
                 }});

  rt.add_screen({"RoomResumen", 30, {at(kAtras, 0, 0)}, [g] {
                   g->renderer.set_alpha(1);
                   g->G.Room = "Resumen";
                 }});

  using namespace play;
  rt.add_screen({"room3",
                 30,
                 {
                     at(kCamara, kEyeX, kEyeY),
                     at(kStart3d, 0, 0),
                     at(kFondoImagen, 0, 0),
                     at(kFondoColores, 0, 0),
                     at(kLuz, 240, 400),
                     at(kLuz2, 240, 400),
                     at(kBase, 240, kButtonY),
                     at(kCilindro, 96, kButtonY),
                     at(kCilindro2, 240, kButtonY),
                     at(kCilindro3, 384, kButtonY),
                     at(kRevealZone, kRevealX, kRevealY),
                     at(kLaneSink, kSinkX, kSinkY),
                     at(kBotonPause, 0, 0),
                     at(kTiempo, -150, 0, -292),
                     at(kPuntos, 330, -620, 60),
                     at(kParticulas, 20, 0, 50),
                     at(kMascara, 0, 0),
                     at(kMouse, 0, 0),
                     at(kAtras, 0, 0),
                 },
                 [g] { room3_creation_code(*g); }});
}

}  // namespace tf
