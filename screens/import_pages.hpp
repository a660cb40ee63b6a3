// The song-select pages of imported songs: one screen "MenuImportadas" after Menu2 in the screen
// order (Menu2's right arrow leads here when there are imported songs; the left arrow of the first
// page leads back). Its layout, on the 480 x 800 design screen, top to bottom:
//
//   y   0.. 70  left free for the banner (50 points high, up to 67 units on a small phone)
//   y  74..134  the search field, the order button and, in the browser, the page's + SONGS button
//   y 140       the heading: which songs of how many, or what a tap on a picked song does
//   y 164..704  six rows, one song each (songs/miniatura_importada)
//   y 728..792  the page arrows and the difficulty button
//
// A first tap on a song picks it and plays its preview softly; a second tap (or Return, the
// focus being on it) starts it. Typing (or the on-screen keyboard, opened by a tap on the search
// field) narrows the list at every key; the back key first takes back what was typed. The choices
// and the page stay as they were after a play and, but for the search, into the next run.
//
// Every control is at least 60 x 60 units (45 CSS pixels on a 360 x 640 phone, where a unit is
// 0.75 of one) and every text at least 0.34 of the font's size (12.75 CSS pixels there).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/game.hpp"
#include "core/texts.hpp"
#include "replay/replay.hpp"

namespace tf {

namespace song_pages {
inline constexpr double kBannerBottom = 70;
inline constexpr double kBarTop = 74, kBarBottom = 134;
inline constexpr double kSearchX1 = 8, kSearchX2 = 262;
inline constexpr double kSortX1 = 270, kSortX2 = 400;
// Where the browser puts its + SONGS button (the game draws nothing there); on room1 and Menu2,
// the corner right of their heading, under the banner and above the thumbnails.
inline constexpr double kAddSongsX1 = 408, kAddSongsX2 = 472;
inline constexpr double kAddSongsBuiltInX1 = 404, kAddSongsBuiltInY1 = 44;
inline constexpr double kAddSongsBuiltInX2 = 476, kAddSongsBuiltInY2 = 104;
inline constexpr double kHeadingY = 140;
inline constexpr double kRowsTop = 164, kRowPitch = 90, kRowHeight = 86;
inline constexpr double kRowX1 = 6, kRowX2 = 474;
inline constexpr double kArrowY = 760, kLeftArrowX = 60, kRightArrowX = 420;
inline constexpr double kArrowHalfW = 48, kArrowHalfH = 32;
inline constexpr double kButtonHalfW = 100, kButtonHalfH = 32;
// The on-screen keyboard: five rows of eight keys over the lower part of the page.
inline constexpr double kKeyboardTop = 468;
inline constexpr double kKeysTop = 476, kKeyW = 60, kKeyH = 64;
inline constexpr int kKeyColumns = 8, kKeyRows = 5;
inline constexpr double kSmallText = 0.34;  // the smallest text drawn
inline constexpr double kPreviewGain = 0.35;
inline constexpr double kPreviewSeconds = 30;  // a section of the backing, then again
}  // namespace song_pages

// The preview's sound, apart from the imported songs' recordings.
inline constexpr int kPreviewSound = 1999;

// Backdrop, heading and the page's state: what is picked and previewed, whether the keyboard is
// open; it keeps the rows showing what the list holds.
class FondoImportadas : public GameEntity {
 public:
  void screen_start() override;
  void screen_end() override;
  void step() override;
  void key_pressed(int code) override;
  void draw() override;
  void report_fields(Json& out) const override;

  // "YOUR SONGS 7-12 OF 14" for page 1 of 14 songs; "7-12 OF 20 FOUND" while searching; in the
  // player's language when given the texts.
  static std::string heading(int page, int songs, bool searching, const Texts* texts = nullptr);

  // After the search changed: the rows show what the list holds now, from the same frame on.
  void list_changed();
  // A tap on a row's song: picked (and previewed) the first time, started the second.
  void tapped(int cancion);
  // The back key on this page: false when it leaves the page (nothing typed to take back).
  bool back();
  // The picked song's best replay at the difficulty it plays, when one is kept (its row's label
  // then leads to it); null otherwise.
  const Replay* best_replay() const { return best_ ? &*best_ : nullptr; }
  // Watches it over the page, which waits as it is; the preview is heard again after.
  void watch_best();
  void type(char c);
  void erase();

  bool teclado = false;         // the on-screen keyboard is open
  bool again = false;           // the page is entered again (paging, another order or difficulty)
  std::string previewing;       // the song whose preview plays (its id)
  int preview_frames = 0;       // frames it has played
  bool preview_silent = false;  // its recording did not start: not tried again

 private:
  void sync_rows();
  void preview(const SongInfo* song);
  void look_for_best();

  std::string best_key_;  // the song and difficulty best_ was looked for (Replay::song_key)
  std::optional<Replay> best_;
};

// The search field: a tap opens (or closes) the on-screen keyboard.
class CampoBusqueda : public GameEntity {
 public:
  void pointer_pressed() override;
  void draw() override;
};

// The order of the list, stepped on by each release: title, artist, length, difficulty.
class BotonOrden : public GameEntity {
 public:
  void pointer_released() override;
  void draw() override;
};

// Left arrow: the previous page, or Menu2 from the first one.
class FlechaImportadasIzq : public GameEntity {
 public:
  void pointer_released() override;
  void draw() override;
};

// Right arrow: the next page; shown (and acting) only where there is one.
class FlechaImportadasDer : public GameEntity {
 public:
  void screen_start() override;
  void step() override;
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

// The on-screen keyboard: letters, digits, space, erase and done, keys of 60 x 64 units.
class TecladoImportadas : public GameEntity {
 public:
  void step() override;
  void draw() override;
  // The key's text at a column and row ("A", "SPACE", ...), and what it does: a character, or
  // '\b' (erase) or '\n' (done); 0 where there is none.
  static char key_at(int column, int row);
  static std::string key_label(int column, int row);
};

// Registers the entity types and the screen; call right after Menu2's screen is added.
void add_import_pages(Game& game);
// Menu2's right arrow, while there are imported songs.
std::vector<Placement> menu2_more_layout(Game& game);
// The back key on the imported songs' page; false when it leaves for the title screen.
bool import_pages_back(Game& game);
// Whether the on-screen keyboard covers this point of the page (nothing under it takes a tap).
bool under_keyboard(Game& game, double y);

}  // namespace tf
