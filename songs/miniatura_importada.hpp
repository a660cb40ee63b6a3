// The thumbnail of an imported song on its song-select page: the song's label image (or a cover
// drawn from its name and artist), its best bar, the difficulty a press plays, and the song's
// start on a press. A song that cannot be played is shown dimmed, with the reason, and starts
// nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/game.hpp"
#include "songs/imported_chart.hpp"

namespace tf {

class MiniaturaImportada : public GameEntity {
 public:
  int cancion = -1;  // index in the game's song library; set by the page that creates it
  // Set at page start, as for the built-in thumbnails.
  double avance = 0;
  double notas = 0;
  double Pixeles = 0;
  double ValorNota = 0;
  double avanceBarra = 0;
  std::optional<Difficulty> dificultad;  // what a press plays; none when the song cannot play

  void screen_start() override;
  void draw() override;
  void pointer_pressed() override;
  void report_fields(Json& out) const override;

  // Text on a cover: words wrapped into lines that fit, at most max_lines of them, the last one
  // ending in "..." when the text is longer.
  static std::vector<std::string> wrap(const std::string& text,
                                       const std::function<bool(const std::string&)>& fits,
                                       size_t max_lines);
};

}  // namespace tf
