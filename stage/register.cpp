#include "stage/register.hpp"

#include "gameplay/notes.hpp"
#include "stage/score_hud.hpp"
#include "stage/stage.hpp"

namespace tf {

// Drawing depths set the order in which items draw (larger first), and with it the drawing state
// each one finds: the lights come before everything they shade, the neck sets the alpha-test
// reference early, the mask goes over everything.
void register_stage(Game& game) {
  register_entity<FondoImagen>(game, kFondoImagen, "Fondo_Imagen", type_at_depth(5000));
  register_entity<FondoColores>(game, kFondoColores, "Fondo_Colores", type_at_depth(4900));
  register_entity<Luz>(game, kLuz, "luz", type_at_depth(4800));
  register_entity<Luz2>(game, kLuz2, "luz2", type_at_depth(4790));
  register_entity<Mastil>(game, kMastil, "mastil", type_at_depth(4000));
  register_entity<Limite>(game, kLimite, "Limite", type_at_depth(3900));
  register_entity<Line2>(game, kLine2, "Line2", type_at_depth(3800));
  register_entity<Base>(game, kBase, "base", type_at_depth(3700));
  // A fret bar moves as the notes do (its step is theirs): drawn between frames where it goes.
  TypeInfo fret = type_at_depth(3600);
  fret.drift = [&game] { return note_drift(game); };
  fret.drawn_scale = [&game] { return game.view.note_speed; };
  register_entity<Trasto>(game, kTrasto, "trasto", std::move(fret));
  register_entity<Bar>(game, kBar, "bar", type_at_depth(500));
  register_entity<BarAcierto>(game, kBarAcierto, "BarAcierto", type_at_depth(510));
  register_entity<Bar2>(game, kBar2, "bar2", type_at_depth(520));
  register_entity<BotonPause>(game, kBotonPause, "botonPause", type_at_depth(500));
  register_entity<Tiempo>(game, kTiempo, "tiempo", type_at_depth(-292));
  register_entity<Puntos>(game, kPuntos, "Puntos", type_at_depth(60));
  register_entity<Particulas>(game, kParticulas, "Particulas", type_at_depth(50));
  // In screen units over the scene, under the pause mask and the player's pause.
  register_entity<Puntaje>(game, kPuntaje, "Puntaje", type_at_depth(-5000));
  register_entity<Calificacion>(game, kCalificacion, "Calificacion", type_at_depth(-5000));
  register_entity<Mascara>(game, kMascara, "Mascara", type_at_depth(-10000));
}

}  // namespace tf
