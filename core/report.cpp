#include "core/report.hpp"

#include <map>

#include "core/game.hpp"
#include "core/json.hpp"
#include "store/progress.hpp"

namespace tf {

namespace {
void sound(Json& j, const char* key, const SoundHandle& h) {
  j.key(key);
  if (h) {
    j.value(*h);
  } else {
    j.null();
  }
}
}  // namespace

std::string make_report(Game& game) {
  const GameGlobals& g = game.G;
  Json j;
  j.begin_object();
  j.field("frames", static_cast<double>(game.rt.frame_number()));
  j.field("screen", game.rt.screen().name);
  j.field("ended", game.rt.ended());
  j.key("globals").begin_object();
  j.field("Room", g.Room)
      .field("colorMenu", g.colorMenu)
      .field("Cancion", g.Cancion)
      .field("Notas", g.Notas);
  sound(j, "Pista", g.Pista);
  sound(j, "Guitarras", g.Guitarras);
  j.field("velocidad", g.velocidad).field("desired_fps", g.desired_fps);
  j.field("ContadorAciertos", g.ContadorAciertos)
      .field("Avance", g.Avance)
      .field("AvanceAcierto", g.AvanceAcierto);
  j.field("Pixeles", g.Pixeles).field("ValorNota", g.ValorNota);
  j.field("pause", g.pause)
      .field("shake", g.shake)
      .field("efecto", g.efecto)
      .field("efecto2", g.efecto2)
      .field("efecto3", g.efecto3)
      .field("hue", g.hue);
  // The values of imported songs, once there are any.
  if (!game.songs.empty() || !g.SeccionImportada.empty()) {
    j.field("SeccionImportada", g.SeccionImportada).field("TituloImportado", g.TituloImportado);
    j.key("PistasExtra").begin_array();
    for (int id : g.PistasExtra) j.value(id);
    j.end_array();
    j.field("PartituraImportada", g.PartituraImportada.size());
    j.field("PaginaImportadas", g.PaginaImportadas)
        .field("DificultadImportadas", g.DificultadImportadas);
  }
  j.end_object();

  // The play's score as it stands (the last play's, after it).
  const PlayRecord& p = game.play;
  const ScoreSheet& s = p.score;
  j.key("play").begin_object();
  j.field("score", s.score)
      .field("combo", s.combo)
      .field("max_combo", s.max_combo())
      .field("multiplier", s.multiplier())
      .field("misses", s.misses);
  j.key("grades").begin_object();
  for (const GradeRow& row : kGrades) j.field(row.name, s.grades[static_cast<size_t>(row.grade)]);
  j.end_object();
  j.field("stars", s.stars(p.chart_notes, p.sustain.beats));
  j.end_object();

  const auto live = game.rt.live_entities();
  std::map<std::string, int> counts;
  for (const Entity* e : live) counts[e->info().name]++;
  j.key("counts").begin_object();
  for (const auto& [name, n] : counts) j.field(name, n);
  j.end_object();

  j.key("created").begin_object();
  for (int id = 1; id < kTypeIdLimit; ++id) {
    if (game.rt.created(id) > 0)
      j.field(game.rt.type_info(id)->name, static_cast<double>(game.rt.created(id)));
  }
  j.end_object();

  j.key("entities").begin_array();
  for (const Entity* e : live) {
    j.begin_object();
    j.field("type", e->info().name).field("x", e->x).field("y", e->y).field("visible", e->visible);
    j.key("fields").begin_object();
    e->report_fields(j);
    j.end_object();
    j.end_object();
  }
  j.end_array();

  // A play's sustains, once its chart has any.
  if (const SustainTally& t = game.play.sustain; t.count > 0) {
    j.key("sustains").begin_object();
    j.field("count", t.count)
        .field("beats", t.beats)
        .field("heads_hit", t.heads_hit)
        .field("held_to_end", t.held_to_end)
        .field("beats_held", t.beats_held)
        .field("points", game.play.score.sustain_points);
    j.end_object();
  }

  j.key("ads").begin_object();
  j.field("interstitial_showing", game.ads.interstitial_showing());
  j.end_object();

  j.key("progress").begin_object();
  for (const IniEntry& e : game.platform.ini().peek(kProgressFile)) {
    j.field(e.section + "/" + e.key, e.value);
  }
  j.end_object();
  j.end_object();
  return j.str();
}

}  // namespace tf
