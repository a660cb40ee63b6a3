#include "gameplay/pausa.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/json.hpp"
#include "core/sounds.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "screens/drawn_text.hpp"
#include "screens/focus_ring.hpp"
#include "songs/song_start.hpp"

namespace tf {

namespace {
// A count beat between these lengths: a fast song counts every other beat, a slow one in halves.
constexpr double kShortestBeatS = 0.35;
constexpr double kLongestBeatS = 1.2;
constexpr double kDefaultBeatS = 0.5;  // when the song's tempo is unknown

constexpr int kWhite = 16777215;
constexpr int kButtonColour = make_colour(150, 60, 200);
constexpr int kHeldColour = make_colour(105, 40, 145);
constexpr int kHintColour = make_colour(210, 200, 230);

constexpr Pausa::Boton kBotones[] = {Pausa::Boton::kReanudar, Pausa::Boton::kReiniciar,
                                     Pausa::Boton::kAjustes, Pausa::Boton::kSalir};

bool inside(const Rect& r, double x, double y) {
  return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

std::optional<Pausa::Boton> boton_at(double x, double y) {
  for (Pausa::Boton b : kBotones) {
    if (inside(Pausa::area(b), x, y)) return b;
  }
  return std::nullopt;
}

const char* label_of(Pausa::Boton b) {
  switch (b) {
    case Pausa::Boton::kReanudar:
      return "Resume";
    case Pausa::Boton::kReiniciar:
      return "Restart";
    case Pausa::Boton::kAjustes:
      return "Settings";
    case Pausa::Boton::kSalir:
      return "Quit to the menu";
  }
  return "";
}
}  // namespace

static Pausa* find_pausa(Game& game) {
  return static_cast<Pausa*>(game.rt.first(kPausa));
}

void request_pause(Game& game, const char* by) {
  // Only the play screen has one.
  if (Pausa* p = find_pausa(game)) p->request(by);
}

bool player_paused(Game& game) {
  const Pausa* p = find_pausa(game);
  return p && p->estado != Pausa::kJugando;
}

Rect Pausa::area(Boton b) {
  const double top = 350 + 75 * static_cast<int>(b);
  return {110, top, 370, top + 60};
}

void Pausa::request(const char* by) {
  // As the pause key: during the count-in back to the menu, while paused nothing more.
  if (estado == kCuenta) return back_to_menu();
  if (estado == kPausado) return;
  pedida_ = true;
  motivo_ = by;
}

Pausa::~Pausa() {
  game().input_filter = nullptr;
  game().controls.set_play_menu(false);
}

void Pausa::create() {
  game().input_filter = [this](InputFrame& in) { filter(in); };
}

void Pausa::screen_start() {
  const GameGlobals& g = G();
  const double fps = g.desired_fps > 0 ? g.desired_fps : 30;
  pulso = kDefaultBeatS * fps;
  primer_pulso = 0;
  // The grid of the chart the play screen has just laid out (its Start3d starts first).
  if (const PlayRecord& p = game().play; p.beat_bpm > 0) {
    pulso = 60.0 * fps / p.beat_bpm;
    primer_pulso = p.first_beat;
  }
  while (pulso < kShortestBeatS * fps) pulso *= 2;
  while (pulso > kLongestBeatS * fps) pulso /= 2;
}

void Pausa::filter(InputFrame& in) {
  if (estado == kJugando) return;
  std::erase_if(in.keys,
                [](int code) { return code >= lane_down_code(1) && code <= lane_down_code(3); });
  // Over the settings every touch and key of the menus is theirs.
  if (panel_) {
    panel_->take_input(in);
    return;
  }
  // While the play stands still no press reaches the buttons. A touch goes on, on Resume or
  // anywhere away from the menu, as it goes down; Restart, Settings and Quit act as it lifts.
  bool touched = false;
  for (const PointerEvent& p : in.pointers) {
    if (estado == kPausado) toques_.push_back(p);
    if (p.kind != PointerEvent::Kind::kDown) continue;
    const auto b = estado == kPausado ? boton_at(p.x, p.y) : std::nullopt;
    if (!b || *b == Boton::kReanudar) touched = true;
  }
  std::erase_if(in.pointers,
                [&](const PointerEvent& p) { return p.kind == PointerEvent::Kind::kDown; });
  if (touched) in.keys.push_back(kCodeResumeTap);
}

void Pausa::key_pressed(int code) {
  if (panel_) return;  // the settings over the pause take the keys they use
  if (estado == kPausado && code >= kCodeMenuLeft && code <= kCodeMenuConfirm) {
    if (code == kCodeMenuConfirm) {
      act(kBotones[foco_]);
    } else if (code == kCodeMenuUp || code == kCodeMenuDown) {
      foco_ = std::clamp(foco_ + (code == kCodeMenuUp ? -1 : 1), 0, 3);
    }
    return;
  }
  if (code == kCodePause) {
    if (estado == kJugando) {
      request("button");  // a pause key or pad button
    } else if (estado == kPausado) {
      start_count();
    } else {
      back_to_menu();
    }
  } else if (code == kCodeFocusLost) {
    if (estado == kJugando) {
      request("focus");
    } else {
      back_to_menu();
    }
  } else if (code == kCodeResumeTap && estado == kPausado) {
    start_count();
  }
}

void Pausa::step() {
  // The notes' own motion, in the same stage and on the same condition.
  if (G().pause == 0) posicion += frame_delta(game());
  if (panel_) {
    panel_->step();
    if (panel_->closed()) {
      panel_->leave();
      panel_.reset();
      foco_ = static_cast<int>(Boton::kAjustes);
    }
    return;
  }
  const auto toques = std::move(toques_);
  toques_.clear();
  if (estado != kPausado) return;
  for (const PointerEvent& p : toques) {
    if (p.kind == PointerEvent::Kind::kDown && !pulsado_) {
      pulsado_ = boton_at(p.x, p.y);
      if (pulsado_ == Boton::kReanudar) pulsado_.reset();  // went on as it went down
      pulsado_por_ = p.pointer;
      if (pulsado_) foco_ = static_cast<int>(*pulsado_);
    } else if (p.kind == PointerEvent::Kind::kUp && pulsado_ && p.pointer == pulsado_por_) {
      const Boton b = *pulsado_;
      pulsado_.reset();
      if (boton_at(p.x, p.y) == b) act(b);
      if (estado != kPausado || panel_ || rt().change_pending()) return;
    }
  }
}

void Pausa::act(Boton b) {
  Game& g = game();
  g.audio.play(kSndNext, kSoundPriority);
  switch (b) {
    case Boton::kReanudar:
      start_count();
      break;
    case Boton::kReiniciar:
      // The song from its start, as the results screen's retry plays it again.
      reiniciar_ = true;
      rt().goto_screen("room3");
      break;
    case Boton::kAjustes:
      panel_ = std::make_unique<SettingsPanel>(g, SettingsPanel::Where::kPause);
      break;
    case Boton::kSalir:
      // Back where the song was chosen: its song-select page (the tutorial's is the title).
      rt().goto_screen(G().Cancion == kCancionImportada ? "MenuImportadas"
                       : G().Cancion == 100             ? "room0"
                                                        : "room1");
      break;
  }
}

void Pausa::screen_end() {
  if (panel_) panel_->leave();
  game().controls.set_play_menu(false);
  // The play controller switched 3D drawing off before this; a restart enters the play screen
  // again as every way into it does, with it on.
  if (reiniciar_) switch_3d_on(R());
}

void Pausa::start_count() {
  game().controls.set_play_menu(false);
  estado = kCuenta;
  cuenta = 0;
  paso_ = 0;
  cuenta_desde_ = rt().frame_number();
  // Where the song stands in its beat grid: the music heard now is the chart tick at the hit line
  // (the chart lies the play's shift further up the neck than its times say).
  const double velocidad = G().velocidad > 0 ? G().velocidad : 1;
  const double heard = posicion - (play::kButtonY + game().play.shift_units) / velocidad;
  double phase = std::fmod(heard - primer_pulso, pulso);
  if (phase < 0) phase += pulso;
  // The count's beats are the grid's, backwards from the music's next beat; "1" shows between
  // half a beat and a beat and a half.
  duracion = (phase < pulso / 2 ? 3 : 2) * pulso + phase;
}

void Pausa::pause_play(const char* why) {
  GameGlobals& g = G();
  Audio& audio = game().audio;
  pausa_previa = g.pause;
  g.pause = 1;
  if (g.Pista) audio.pause(*g.Pista);
  for (int extra : g.PistasExtra) audio.pause(extra);
  if (g.Guitarras) audio.pause(*g.Guitarras);
  estado = kPausado;
  foco_ = 0;
  pulsado_.reset();
  game().controls.set_play_menu(true);
  game().trace.event("pause", [&](Json& j) { j.field("by", why).field("position", posicion); });
}

void Pausa::resume_play() {
  GameGlobals& g = G();
  g.pause = pausa_previa;
  // Held by the tutorial note when paused: the halt keeps both recordings until its hit.
  if (pausa_previa == 0) game().audio.resume_all();
  estado = kJugando;
  game().trace.event("resume", [&](Json& j) { j.field("position", posicion); });
}

void Pausa::back_to_menu() {
  estado = kPausado;
  foco_ = 0;
  game().controls.set_play_menu(true);
}

void Pausa::end_step() {
  if (pedida_) {
    pedida_ = false;
    if (estado == kJugando) pause_play(motivo_);
    return;
  }
  if (estado != kCuenta || rt().frame_number() == cuenta_desde_) return;
  // This frame's factor measured the frame before; taken again as the length of this one, it says
  // where the count stands when the next frame begins, to the nearest frame.
  paso_ = frame_delta(game());
  cuenta += paso_;
  if (cuenta + paso_ >= duracion - paso_ / 2) resume_play();
}

int Pausa::shown_count() const {
  if (estado != kCuenta || pulso <= 0) return 0;
  // Each number from the frame nearest its beat.
  return std::clamp(3 - static_cast<int>(std::floor((cuenta + paso_ / 2) / pulso)), 1, 3);
}

void Pausa::draw() {
  if (estado == kJugando) return;
  Renderer& r = R();
  const Texts& tr = game().texts;
  auto centred = [&](const std::string& text, double y, double scale) {
    draw_centred(r, kDesignWidth / 2, y, text, scale);
  };
  if (estado == kPausado && panel_) {
    panel_->draw();
  } else if (estado == kPausado) {
    r.set_colour(0);
    r.set_alpha(0.6);
    r.draw_rect_2d(0, 0, kDesignWidth, kDesignHeight, false);
    r.set_alpha(1);
    r.set_colour(kWhite);
    centred(tr("Paused"), 190, 1.2);
    const auto& keys = game().controls.settings().keys.pause;
    r.set_colour(kHintColour);
    centred(keys.empty() ? tr("Tap elsewhere to go on")
                         : fill(tr("Tap elsewhere or press {} to go on"), {keys.front()}),
            285, 0.4);
    for (Boton b : kBotones) {
      const Rect at = area(b);
      r.set_colour(pulsado_ == b ? kHeldColour : kButtonColour);
      r.draw_rect_2d(at.x1, at.y1, at.x2, at.y2, false);
      r.set_colour(kWhite);
      r.draw_rect_2d(at.x1, at.y1, at.x2, at.y2, true);
      const std::string label = tr(label_of(b));
      double scale = 0.45;
      if (const double w = r.text_width(label) * scale; w > at.x2 - at.x1 - 12 && w > 0)
        scale *= (at.x2 - at.x1 - 12) / w;
      centred(label, (at.y1 + at.y2) / 2 - 25 * scale, scale);
    }
    if (game().controls.show_focus()) draw_focus_ring(r, area(kBotones[foco_]));
  } else {
    r.set_alpha(1);
    r.set_colour(kWhite);
    centred(std::to_string(shown_count()), 260, 3);
  }
  r.set_alpha(1);
}

void Pausa::report_fields(Json& out) const {
  out.field("estado", estado)
      .field("posicion", posicion)
      .field("cuenta", cuenta)
      .field("duracion", duracion)
      .field("pulso", pulso)
      .field("pausa_previa", pausa_previa)
      .field("foco", static_cast<double>(foco_))
      .field("ajustes", panel_ != nullptr);
}

void BotonPausa::pointer_pressed() {
  // At once on the press: a finger that lifts later still finds the play stopped where it was.
  presionado = 1;
  request_pause(game(), "touch");
}

void BotonPausa::pointer_released() {
  presionado = 0;
}

void BotonPausa::draw() {
  if (player_paused(game())) return;
  Renderer& r = R();
  r.set_alpha(1);
  const double k = presionado == 1 ? 0.92 : 1.0;
  r.draw_image_2d("boton_pausa", x, y, k, k);
}

void BotonPausa::report_fields(Json& out) const {
  out.field("presionado", presionado);
}

}  // namespace tf
