// Full-screen pictures behind the menu screens: the title art, the song-select background with the
// page's heading, and the results background. Each stands at the screen's centre and draws first.
#pragma once

#include <string>

#include "core/game.hpp"

namespace tf {

class TitleArt : public GameEntity {
 public:
  void draw() override;
};

// The background of a song-select page and its heading, "SONGS 1-6" for the page whose first song
// is 1.
class FondoMenu : public GameEntity {
 public:
  explicit FondoMenu(int first_song) : first_song_(first_song) {}
  void draw() override;
  // In the player's language.
  static std::string heading(const Texts& texts, int first_song);

 private:
  int first_song_;
};

template <int FirstSong>
class FondoMenuPage : public FondoMenu {
 public:
  FondoMenuPage() : FondoMenu(FirstSong) {}
};

class FondoResumen : public GameEntity {
 public:
  void draw() override;
};

}  // namespace tf
