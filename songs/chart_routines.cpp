#include "songs/chart_routines.hpp"

#include "core/game.hpp"
#include "core/lanes.hpp"
#include "gameplay/notes.hpp"
#include "platform/content_faults.hpp"
#include "songs/catalogue.hpp"
#include "songs/chart.hpp"

namespace tf {

int lay_out_chart(Game& game, std::string_view chart_file) {
  const std::filesystem::path file = game.options.assets_dir / "charts" / chart_file;
  std::string error;
  const auto chart = load_chart(file, &error);
  if (!chart) {
    // A missing or broken chart plays the recordings with no notes.
    const std::string prefix = file.string() + ": ";
    report_content_fault(file, error.compare(0, prefix.size(), prefix) == 0
                                   ? error.substr(prefix.size())
                                   : "missing or unreadable");
    return 0;
  }
  game.play.beat_bpm = chart->bpm;
  game.play.first_beat = chart->first_beat;
  int created = 0;
  for (const ChartEntry& e : chart->entries) {
    const LaneRow& lane = lane_row(e.lane);
    const int type = e.tutorial ? kNotaTutorial : lane.note_type;
    // Further up by the play's shift, so the notes meet the line when their onsets are heard.
    game.rt.create(type, lane_x(game.view, lane),
                   -(e.t * game.G.velocidad) - game.play.shift_units);
    ++created;
  }
  game.play.chart_notes += created;
  return created;
}

namespace {
void by_song(Game& g, int cancion) {
  lay_out_chart(g, find_song(cancion)->chart);
}
}  // namespace

void Partitura01(Game& g) {
  by_song(g, 1);
}
void Partitura02(Game& g) {
  by_song(g, 2);
}
void Partitura03(Game& g) {
  by_song(g, 3);
}
void Partitura04(Game& g) {
  by_song(g, 4);
}
void Partitura05(Game& g) {
  by_song(g, 5);
}
void Partitura06(Game& g) {
  by_song(g, 6);
}
void Partitura07(Game& g) {
  by_song(g, 7);
}
void Partitura08(Game& g) {
  by_song(g, 8);
}
void Partitura09(Game& g) {
  by_song(g, 9);
}
void Partitura10(Game& g) {
  by_song(g, 10);
}
void Partitura11(Game& g) {
  by_song(g, 11);
}
void Partitura12(Game& g) {
  by_song(g, 12);
}
void Tutorial(Game& g) {
  by_song(g, 100);
}

ChartRoutine chart_routine(int cancion) {
  switch (cancion) {
    case 1:
      return Partitura01;
    case 2:
      return Partitura02;
    case 3:
      return Partitura03;
    case 4:
      return Partitura04;
    case 5:
      return Partitura05;
    case 6:
      return Partitura06;
    case 7:
      return Partitura07;
    case 8:
      return Partitura08;
    case 9:
      return Partitura09;
    case 10:
      return Partitura10;
    case 11:
      return Partitura11;
    case 12:
      return Partitura12;
    case 100:
      return Tutorial;
    default:
      return nullptr;
  }
}

void PartituraImportada(Game& g) {
  SustainTally& sustains = g.play.sustain;
  for (const NotaImportada& n : g.G.PartituraImportada) {
    const LaneRow& lane = lane_row(n.lane);
    Entity* e = g.rt.create(lane.note_type, lane_x(g.view, lane),
                            -(n.t * g.G.velocidad) - g.play.shift_units);
    if (n.hold_t > 0) {
      auto& note = static_cast<NoteBase&>(*e);
      note.cola = n.hold_t * g.G.velocidad;
      note.cola_beats = n.hold_beats;
      ++sustains.count;
      sustains.beats += n.hold_beats;
    }
  }
  // The lane keys held down, for the sustains to ask.
  if (sustains.count > 0) g.rt.create(kSujecion, 0, 0);
  g.play.chart_notes += static_cast<int>(g.G.PartituraImportada.size());
}

}  // namespace tf
