#include "gameplay/start3d.hpp"

#include <algorithm>
#include <cmath>

#include "core/lanes.hpp"
#include "core/sounds.hpp"
#include "gameplay/play_layout.hpp"
#include "songs/catalogue.hpp"
#include "songs/chart_routines.hpp"
#include "songs/song_start.hpp"
#include "store/best_scores.hpp"
#include "store/progress.hpp"

namespace tf {

namespace {
constexpr int kFretTimer = 0;

}  // namespace

void put_in_step(Game& game) {
  // The recordings started in this frame are heard the platform's lead after it began; the
  // notes move from this frame on. So the chart lies further up by that lead (plus the player's
  // audio offset), or, for an offset that asks for the music later still, the recordings wait.
  const GameGlobals& g = game.G;
  PlayRecord& p = game.play;
  p = PlayRecord{};
  p.start_frame = game.rt.frame_number();
  p.lead_us = static_cast<double>(game.audio.lead_us());
  const double ahead_us = p.lead_us + game.timing.audio_offset_ms * 1000;
  p.units_per_ms = g.velocidad * g.desired_fps / 1000;
  if (p.units_per_ms > 0)
    p.half_window_ms = (play::kWindowEnd - play::kWindowStart) / 2 / p.units_per_ms;
  p.shift_units = std::max(0.0, ahead_us) / 1000 * p.units_per_ms;
  p.delay_us = std::max(0.0, -ahead_us);
  // Slower notes: the chart further up the neck, the recordings waiting as long.
  if (const double lead_in = lead_in_units(game.view); lead_in > 0) {
    p.shift_units += lead_in;
    p.delay_us += lead_in / p.units_per_ms * 1000;
  }
  // A tap counts as made the input offset earlier: the notes are judged where they stood then.
  p.input_units = game.timing.input_offset_ms * p.units_per_ms;
  if (p.delay_us > 0) {
    const auto us = static_cast<int64_t>(std::llround(p.delay_us));
    if (g.Pista) game.audio.delay_start(*g.Pista, us);
    for (int extra : g.PistasExtra) game.audio.delay_start(extra, us);
    if (g.Guitarras) game.audio.delay_start(*g.Guitarras, us);
  }
  const Rect s = play::kNoteShape;
  const Rect judged{s.x1, s.y1 - p.input_units, s.x2, s.y2 - p.input_units};
  for (const LaneRow& lane : kLanes) game.rt.set_type_shape(lane.note_type, judged);
}

void room3_creation_code(Game& game) {
  game.G.Room = "Juego";
  game.G.pause = 0;
  game.G.shake = 0;
}

void remove_lane_notes(Game& game) {
  for (const LaneRow& lane : kLanes) {
    game.rt.for_each(lane.note_type, [&](Entity& e) { game.rt.remove(&e); });
  }
}

namespace {
Rect mirrored(const Rect& r) {
  return {-r.x2, r.y1, -r.x1, r.y2};
}
}  // namespace

void Start3d::create() {
  // How this play is shown, from the settings as they are now: a change made while it runs
  // (from the pause) counts from the next play.
  Game& gm = game();
  gm.view.lefty = gm.settings.lefty;
  gm.view.note_speed = gm.settings.note_speed;
  const bool lefty = gm.view.lefty;
  rt().set_type_shape(kCilindro, lefty ? mirrored(play::kButtonShape1) : play::kButtonShape1);
  rt().set_type_shape(kCilindro3, lefty ? mirrored(play::kButtonShape3) : play::kButtonShape3);
  gm.controls.set_mirrored_lanes(lefty);
  GameGlobals& g = G();
  g.ContadorAciertos = 0;
  for (const LaneRow& lane : kLanes) g.*lane.effect = 0;
  for (const Placement& p : play::kScenery) rt().create(p.type, p.x, p.y);
  set_timer(kFretTimer, play::kFretFrames);
}

void Start3d::timer(int index) {
  if (index != kFretTimer) return;
  if (G().pause == 0) rt().create(kTrasto, play::kFretX, play::kFretY - lead_in_units(game().view));
  set_timer(kFretTimer, play::kFretFrames);
}

void Start3d::step() {
  // A paused backing track still counts as sounding, so the tutorial halt never ends the play.
  // An imported song's backing may be several recordings: the play lasts while any sounds.
  const GameGlobals& g = G();
  Audio& audio = game().audio;
  bool sounding = g.Pista && audio.is_playing(*g.Pista);
  for (int extra : g.PistasExtra) sounding = sounding || audio.is_playing(extra);
  if (!sounding) {
    game().play.song_ended = true;
    rt().goto_screen("RoomResumen");
  }
}

void Start3d::screen_start() {
  GameGlobals& g = G();
  Audio& audio = game().audio;
  if (g.Pista) audio.play(*g.Pista, kSoundPriority);
  for (int extra : g.PistasExtra) audio.play(extra, kSoundPriority);
  if (g.Guitarras) audio.play(*g.Guitarras, kSoundPriority);
  if (g.Guitarras) audio.set_gain(*g.Guitarras, 0);
  put_in_step(game());
  rt().set_type_visible(kPausePrompt, false);
  g.Avance = -192;
  g.AvanceAcierto = -192;
  g.Pixeles = 870;
  g.ValorNota = g.Pixeles / g.Notas;
  g.pause = 0;
  // A catalogue song: its chart routine, and its play screen's frame rate from its row.
  for (const SongRow& row : CatalogoCanciones) {
    if (row.cancion != g.Cancion) continue;
    if (const ChartRoutine routine = chart_routine(row.cancion)) routine(game());
    rt().set_fps(row.play_fps);
    game().play.frame_ms = 1000.0 / row.play_fps;
  }
  // An imported song plays at the play screen's own 30 frames per second.
  if (g.Cancion == kCancionImportada) {
    PartituraImportada(game());
    game().play.frame_ms = 1000 / rt().fps();
  }
}

void Start3d::screen_end() {
  GameGlobals& g = G();
  IniStore& ini = game().ini;
  if (g.Cancion == 100) write_tutorial_flag(ini);
  const std::string section =
      g.Cancion == kCancionImportada ? g.SeccionImportada : song_section(g.Cancion);
  PlayRecord& p = game().play;
  p.new_best = record_best(ini, section, g.ContadorAciertos);
  p.best_saved = ini.last_save();
  // The best score in a file of its own: "Canciones.ini" keeps its hit counts alone.
  p.new_best_score = record_best_score(ini, section, static_cast<double>(p.score.score));
  p.best_score_saved = ini.last_save();
  // The replays take the play's result before its notes and sound go.
  if (game().play_ended) game().play_ended();
  switch_3d_off(R());
  remove_lane_notes(game());
  game().audio.stop_all();
  R().set_fog(false, 0, 1200, 1650);
}

}  // namespace tf
