#include "screens/menus.hpp"

#include "core/game.hpp"
#include "screens/ajustes.hpp"
#include "screens/btn_play.hpp"
#include "screens/calibration.hpp"
#include "screens/foco.hpp"
#include "screens/indicador.hpp"
#include "screens/leccion.hpp"
#include "screens/marcador.hpp"
#include "screens/menu_backdrops.hpp"
#include "screens/navigation.hpp"
#include "screens/replay_buttons.hpp"
#include "screens/results_buttons.hpp"
#include "screens/score_results.hpp"

namespace tf {

namespace {
// Backgrounds draw first, under everything else of their screen.
constexpr int kBackdropDepth = 1000;

TypeInfo button(double half_w, double half_h) {
  TypeInfo t;
  t.has_shape = true;
  t.shape = {-half_w, -half_h, half_w, half_h};
  return t;
}
TypeInfo backdrop() {
  TypeInfo t;
  t.depth = kBackdropDepth;
  return t;
}
}  // namespace

void register_screen_types(Game& game) {
  register_entity<TitleArt>(game, kTitleArt, "TitleArt", backdrop());
  register_entity<FondoMenuPage<1>>(game, kFondoMenu, "FondoMenu", backdrop());
  register_entity<FondoMenuPage<7>>(game, kFondoMenu2, "FondoMenu2", backdrop());
  register_entity<FondoResumen>(game, kFondoResumen, "FondoResumen", backdrop());
  register_entity<BtnPlay>(game, kBtnPlay, "btn_play", button(110, 45));  // image 220 x 90
  register_entity<Indicador>(game, kIndicador, "Indicador");
  register_entity<Marcador>(game, kMarcador, "Marcador");
  register_entity<Leccion>(game, kLeccion, "Leccion");
  register_entity<Puntuacion>(game, kPuntuacion, "Puntuacion");
  register_entity<FranjaError>(game, kFranjaError, "FranjaError");
  register_entity<BtnCalibrar>(game, kBtnCalibrar, "btn_calibrar", button(32, 32));  // 64 x 64
  register_entity<Calibrador>(game, kCalibrador, "Calibrador");
  register_entity<BtnAjustes>(game, kBtnAjustes, "btn_ajustes", button(32, 32));  // 64 x 64
  register_entity<PanelAjustes>(game, kPanelAjustes, "PanelAjustes");
  register_entity<Recargar>(game, kRecargar, "recargar", button(60, 60));  // images 120 x 120
  register_entity<Menu>(game, kMenu, "Menu", button(60, 60));
  register_entity<Cerrar>(game, kCerrar, "Cerrar", button(60, 60));
  register_entity<Repeticion>(game, kRepeticion, "Repeticion", button(32, 32));  // 64 x 64
  register_entity<GuardarRepeticion>(game, kGuardarRepeticion, "GuardarRepeticion", button(32, 32));
  // The focus ring draws over everything else of its screen.
  register_entity<Foco>(game, kFoco, "Foco", type_at_depth(-100000));
  register_entity<Atras>(game, kAtras, "Atras");
  TypeInfo arrow;
  arrow.has_shape = true;
  arrow.shape = {-48, -32, 48, 32};
  arrow.depth = -100;
  register_entity<FlechaDerecha>(game, kFlechaDerecha, "FlechaDerecha", arrow);
  register_entity<FlechaIzquierda>(game, kFlechaIzquierda, "FlechaIzquierda", arrow);
}

}  // namespace tf
