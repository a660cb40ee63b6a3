// The song-select pages of imported songs, one screen "MenuImportadas" after Menu2 in the screen
// order that shows six songs at a time: the thumbnails in the grid of the built-in pages, a
// heading, the page arrows, and a button that steps through the difficulties. Menu2's right
// arrow leads here when there are imported songs; the left arrow of the first page leads back.
#pragma once

#include <string>

#include "core/game.hpp"

namespace tf {

inline constexpr int kSongsPerImportPage = 6;

class FondoImportadas : public GameEntity {
 public:
  void draw() override;
  // "YOUR SONGS 7-12 OF 14" for page 1 of 14 songs.
  // In the player's language when given the texts.
  static std::string heading(int page, int songs, const Texts* texts = nullptr);
};

// Left arrow: the previous page, or Menu2 from the first one.
class FlechaImportadasIzq : public GameEntity {
 public:
  void pointer_released() override;
  void draw() override;
};

// Right arrow: the next page; it stands only where there is one.
class FlechaImportadasDer : public GameEntity {
 public:
  void pointer_released() override;
  void draw() override;
};

// The difficulty the page's songs play at, stepped on by each release: easy, medium, hard,
// expert, easy. Each song plays the nearest difficulty it has.
class BotonDificultad : public GameEntity {
 public:
  void pointer_released() override;
  void draw() override;
};

// Registers the entity types and the screen; call right after Menu2's screen is added.
void add_import_pages(Game& game);
// Menu2's right arrow, while there are imported songs.
std::vector<Placement> menu2_more_layout(Game& game);

}  // namespace tf
