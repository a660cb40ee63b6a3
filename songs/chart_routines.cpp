#include "songs/chart_routines.hpp"

#include "core/game.hpp"
#include "core/lanes.hpp"
#include "platform/content_faults.hpp"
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
  int created = 0;
  for (const ChartEntry& e : chart->entries) {
    const LaneRow& lane = lane_row(e.lane);
    const int type = e.tutorial ? kNotaTutorial : lane.note_type;
    // Further up by the play's shift, so the notes meet the line when their onsets are heard.
    game.rt.create(type, lane.x, -(e.t * game.G.velocidad) - game.play.shift_units);
    ++created;
  }
  game.play.chart_notes += created;
  return created;
}

void PartituraImportada(Game& g) {
  for (const NotaImportada& n : g.G.PartituraImportada) {
    const LaneRow& lane = lane_row(n.lane);
    g.rt.create(lane.note_type, lane.x, -(n.t * g.G.velocidad) - g.play.shift_units);
  }
  g.play.chart_notes += static_cast<int>(g.G.PartituraImportada.size());
}

}  // namespace tf
