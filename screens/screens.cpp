#include "screens/screens.hpp"

#include "core/game.hpp"
#include "core/lanes.hpp"
#include "gameplay/play_layout.hpp"
#include "gameplay/start3d.hpp"
#include "screens/ajustes.hpp"
#include "screens/calibration.hpp"
#include "screens/import_pages.hpp"
#include "screens/navigation.hpp"
#include "songs/song_start.hpp"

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
  g.G.PistasExtra.clear();
  g.G.Cancion = 0;
  g.G.ContadorAciertos = 0;
  g.G.AvanceAcierto = -192;
}

// Page arrows sit at the bottom corners of the song-select pages; each page has only the arrow
// that leads to the other page.
constexpr double kArrowY = 760;

// Menu screens are laid out on the 480 x 800 portrait design; the top 50 units stay free for the
// banner. Full-screen backgrounds stand at the centre.
constexpr double kCentreX = 240, kCentreY = 400;

// Song-select thumbnails (200 x 200 covers): two columns, three rows between the page heading and
// the arrows.
constexpr double kThumbX[2] = {120, 360};
constexpr double kThumbY[3] = {205, 415, 625};

std::vector<Placement> song_select_layout(int first_thumb, int backdrop, int arrow,
                                          double arrow_x) {
  std::vector<Placement> l = {at(kAtras, 0, 0), at(backdrop, kCentreX, kCentreY)};
  for (int i = 0; i < 6; ++i) l.push_back(at(first_thumb + i, kThumbX[i % 2], kThumbY[i / 2]));
  l.push_back(at(arrow, arrow_x, kArrowY));
  l.push_back(at(kAgregarBanner, 0, 0));
  l.push_back(at(kFoco, 0, 0));
  return l;
}

}  // namespace

void add_screens(Game& game) {
  Game* g = &game;
  Runtime& rt = game.rt;

  // Advertisements. The title screen, where every game starts, initialises the service first
  // (Control_Ini; a repeat on a later visit is harmless) and asks for an interstitial to load. The
  // results screen shows it once the player has seen the bar grow (Esperar_Inter creates
  // Crear_Inter), so at most one shows per play, and it closes when the screen ends, so never
  // during one; then it asks for the next (Cargar_Inter), which a later results screen will show.
  // The banner is added and kept centred on the top edge on all four menu screens
  // (Agregar_Banner); during play nothing holds it in place, and the house service leaves it out
  // until a menu screen moves it again, so it never covers the play.
  rt.add_screen({"room0",
                 30,
                 {
                     at(kControlIni, 0, 0),
                     at(kCargarInter, 0, 0),
                     at(kAtras, 0, 0),
                     at(kTitleArt, kCentreX, kCentreY),
                     at(kBtnPlay, kCentreX, 560),
                     at(kBtnCalibrar, 412, 560),  // beside Play
                     at(kBtnAjustes, 68, 560),    // beside Play, on the other side
                     at(kAgregarBanner, 0, 0),
                     at(kFoco, 0, 0),
                 },
                 [g] {
                   g->G.Room = "Inicio";
                   g->G.colorMenu = 65280;
                 }});

  rt.add_screen({"room1", 30, song_select_layout(kMiniatura, kFondoMenu, kFlechaDerecha, 420),
                 [g] { song_select_creation_code(*g, "Menu1"); }});

  rt.add_screen({"Menu2", 30, song_select_layout(kMiniatura + 6, kFondoMenu2, kFlechaIzquierda, 60),
                 [g] { song_select_creation_code(*g, "Menu2"); }});
  rt.set_more_layout("Menu2", [g] { return menu2_more_layout(*g); });
  // Imported songs' pages follow Menu2, so its right arrow (there only with such songs) leads on.
  add_import_pages(game);

  // The results bar spans x 40..440 and y 245..285; the song title and the hit count stand above
  // and below it, the three buttons in a row under them. Below those: the stars and the score
  // with its figures, the hit-error strip, and what the play teaches.
  rt.add_screen({"RoomResumen",
                 30,
                 {
                     at(kAtras, 0, 0),
                     at(kFondoResumen, kCentreX, kCentreY),
                     at(kIndicador, kCentreX, 225),
                     at(kMarcador, kCentreX, 225),
                     at(kRecargar, 100, 405),
                     at(kMenu, 240, 405),
                     at(kCerrar, 380, 405),
                     at(kPuntuacion, kCentreX, 478),
                     at(kFranjaError, kCentreX, 648),
                     at(kLeccion, kCentreX, 686),
                     at(kRepeticion, 436, 104),  // the top corners, beside the heading
                     at(kGuardarRepeticion, 44, 104),
                     at(kEsperarInter, 0, 0),
                     at(kAgregarBanner, 0, 0),
                     at(kFoco, 0, 0),
                 },
                 [g] {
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
                     at(kLanes[0].judge_type, kLanes[0].x, kButtonY),
                     at(kLanes[1].judge_type, kLanes[1].x, kButtonY),
                     at(kLanes[2].judge_type, kLanes[2].x, kButtonY),
                     at(kRevealZone, kRevealX, kRevealY),
                     at(kLaneSink, kSinkX, kSinkY),
                     at(kBotonPause, 0, 0),
                     at(kTiempo, -150, 0, -292),
                     at(kPuntos, 360, 300, 300),
                     at(kPuntaje, 0, 0),
                     at(kCalificacion, 0, 0),
                     at(kParticulas, 20, 0, 50),
                     at(kMascara, 0, 0),
                     at(kMouse, 0, 0),
                     at(kAtras, 0, 0),
                     at(kPausa, 0, 0),
                     at(kBotonPausa, kPauseX, kPauseY),
                 },
                 [g] { room3_creation_code(*g); }});
  // The play screen starts both recordings of the song at its start: where they are fetched on
  // demand, the song start waits on the way in until both are here. Called off (the back key
  // during the wait), the page it was started from goes on, without the 3D drawing that song
  // start switched on.
  EntryGate recordings;
  recordings.ready = [g] {
    std::vector<int> ids;
    for (const SoundHandle& handle : {g->G.Pista, g->G.Guitarras}) {
      if (handle) ids.push_back(*handle);
    }
    // An imported song's other backing recordings start with it too.
    ids.insert(ids.end(), g->G.PistasExtra.begin(), g->G.PistasExtra.end());
    return g->platform.sounds_ready(ids);
  };
  recordings.called_off = [g] { switch_3d_off(g->renderer); };
  rt.set_entry_gate("room3", std::move(recordings));

  // Last in the order, so no page arrow leads to it: reached from the title screen's button (or
  // the command line, or the settings screen) and left for where it was reached from.
  rt.add_screen({kCalibrationScreen,
                 30,
                 {at(kAtras, 0, 0), at(kCalibrador, 0, 0), at(kAgregarBanner, 0, 0)},
                 [g] { calibration_creation_code(*g); }});

  // The settings, from the title screen's btn_ajustes; its panel takes the back key itself (it
  // calls a binding off before it leaves the screen), so no Atras stands here.
  rt.add_screen({kSettingsScreen, 30, {at(kPanelAjustes, 0, 0), at(kAgregarBanner, 0, 0)}, [g] {
                   ajustes_creation_code(*g);
                 }});
}

}  // namespace tf
