#include "gameplay/pausa.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/json.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "songs/catalogue.hpp"
#include "songs/chart.hpp"

namespace tf {

namespace {
// A count beat between these lengths: a fast song counts every other beat, a slow one in halves.
constexpr double kShortestBeatS = 0.35;
constexpr double kLongestBeatS = 1.2;
constexpr double kDefaultBeatS = 0.5;  // when the song's tempo is unknown

constexpr int kWhite = 16777215;
}  // namespace

Pausa::~Pausa() {
  game().input_filter = nullptr;
}

void Pausa::create() {
  game().input_filter = [this](InputFrame& in) { filter(in); };
}

void Pausa::screen_start() {
  const GameGlobals& g = G();
  const double fps = g.desired_fps > 0 ? g.desired_fps : 30;
  pulso = kDefaultBeatS * fps;
  primer_pulso = 0;
  if (const SongRow* row = find_song(static_cast<int>(g.Cancion))) {
    const auto chart = load_chart(game().options.assets_dir / "charts" / row->chart, nullptr);
    if (chart && chart->bpm > 0) {
      pulso = 60.0 * fps / chart->bpm;
      primer_pulso = chart->first_beat;
    }
  }
  while (pulso < kShortestBeatS * fps) pulso *= 2;
  while (pulso > kLongestBeatS * fps) pulso /= 2;
}

void Pausa::filter(InputFrame& in) {
  if (estado == kJugando) return;
  // While the play stands still no press reaches the buttons; a touch goes on instead.
  bool touched = false;
  std::erase_if(in.pointers, [&](const PointerEvent& p) {
    if (p.kind != PointerEvent::Kind::kDown) return false;
    touched = true;
    return true;
  });
  std::erase_if(in.keys,
                [](int code) { return code >= lane_down_code(1) && code <= lane_down_code(3); });
  if (touched) in.keys.push_back(kCodeResumeTap);
}

void Pausa::key_pressed(int code) {
  if (code == kCodePause) {
    if (estado == kJugando) {
      pedida_ = true;
      motivo_ = "button";  // a pause key or pad button
    } else if (estado == kPausado) {
      start_count();
    } else {
      estado = kPausado;
    }
  } else if (code == kCodeFocusLost) {
    if (estado == kJugando) {
      pedida_ = true;
      motivo_ = "focus";
    } else {
      estado = kPausado;
    }
  } else if (code == kCodeResumeTap && estado == kPausado) {
    start_count();
  }
}

void Pausa::step() {
  // The notes' own motion, in the same stage and on the same condition.
  if (G().pause == 0) posicion += frame_delta(game());
}

void Pausa::start_count() {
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
  auto centred = [&](const std::string& text, double y, double scale) {
    r.draw_text_2d(kDesignWidth / 2 - r.text_width(text) * scale / 2, y, text, scale);
  };
  if (estado == kPausado) {
    r.set_colour(0);
    r.set_alpha(0.6);
    r.draw_rect_2d(0, 0, kDesignWidth, kDesignHeight, false);
    r.set_alpha(1);
    r.set_colour(kWhite);
    centred("Paused", 300, 1.2);
    const auto& keys = game().controls.settings().keys.pause;
    centred(keys.empty() ? "Tap to go on" : "Tap or press " + keys.front() + " to go on", 390, 0.5);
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
      .field("pausa_previa", pausa_previa);
}

}  // namespace tf
