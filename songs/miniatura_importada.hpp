// A row of the imported songs' page: the song at its place in the list as it stands (search,
// order and page), drawn as its label image (or a cover drawn from its name), its title and
// artist (shortened to fit, never beyond the row), its length, the rating of the part it plays at
// the chosen difficulty, and its best: hits as a bar, and the score. A song that cannot be played
// says why in place of its artist. A first tap picks the song (and plays its preview), a second one
// starts it.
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
  int fila = 0;      // the row, 0..5 from the top; set by the page that creates it
  int cancion = -1;  // index in the game's song library of the song it shows; -1: none
  // Read when the row's song or the chosen difficulty changes.
  double avance = 0;
  double notas = 0;
  double avanceBarra = 0;                // the bar's filled width
  double mejorPuntos = 0;                // the best score at that difficulty (0: none yet)
  std::optional<Difficulty> dificultad;  // what a start plays; none when the song cannot play

  // Takes the song the list now has at this row (and its best), when it changed.
  void sync();
  void draw() override;
  void pointer_pressed() override;
  void report_fields(Json& out) const override;
  // Its song is the picked one and its best's replay is kept: the label leads to it.
  bool leads_to_best();

  static constexpr double kBarWidth = 96;

  // Text on a cover: words wrapped into lines that fit, at most max_lines of them, the last one
  // ending in "..." when the text is longer.
  static std::vector<std::string> wrap(const std::string& text,
                                       const std::function<bool(const std::string&)>& fits,
                                       size_t max_lines);
  // "3:07", "1:02:03" for a length in seconds; "" when it is not known.
  static std::string length_text(double seconds);

 private:
  bool pressed_on_label();

  std::string shown_id_;  // the song and difficulty the values above are of
  Difficulty shown_difficulty_ = Difficulty::kEasy;
};

}  // namespace tf
