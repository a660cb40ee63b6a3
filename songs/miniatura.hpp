// The song-select thumbnails Miniatura (song 1) and Miniatura2 .. Miniatura12: the song's cover
// with a bar measuring the stored best hit count against the song's declared note count, and the
// song's start on touch. Miniatura starts its song when a pointer is released over it, the others
// when a pointer goes down on them.
#pragma once

#include <string>

#include "core/game.hpp"

namespace tf {

class MiniaturaBase : public GameEntity {
 public:
  // Set at page start.
  double avance = 0;       // stored best hit count
  double notas = 0;        // declared note count
  double Pixeles = 0;      // full bar length
  double ValorNota = 0;    // bar units per hit
  double avanceBarra = 0;  // filled width

  static constexpr double kBarLength = 200;

  void screen_start() override;
  void draw() override;
  void report_fields(Json& out) const override;
  virtual int song() const = 0;

 protected:
  void start_song();
};

// Song 1: starts on a release over it, wherever the pointer went down.
class Miniatura : public MiniaturaBase {
 public:
  int song() const override { return 1; }
  void pointer_released() override { start_song(); }
};

// Songs 2 to 12: start in the frame the pointer goes down on them.
template <int Song>
class MiniaturaN : public MiniaturaBase {
 public:
  static_assert(Song >= 2 && Song <= 12);
  int song() const override { return Song; }
  void pointer_pressed() override { start_song(); }
};

// "miniatura01" .. "miniatura12"
std::string miniatura_image(int song);

// A thumbnail's best bar under its 200 x 200 cover centred on (x, y): the dark band, its filled
// part in the menu's colour and the outline. Imported songs' thumbnails draw the same.
void draw_best_bar(Renderer& r, double x, double y, double filled, int colour);
// The same bar in any band: filled units from its left edge.
void draw_best_bar(Renderer& r, double left, double top, double right, double bottom, double filled,
                   int colour);

// Registers the twelve thumbnail types, kMiniatura .. kMiniatura12.
void register_miniaturas(Game& game);

}  // namespace tf
