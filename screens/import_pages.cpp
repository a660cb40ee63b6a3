#include "screens/import_pages.hpp"

#include <algorithm>
#include <cmath>

#include "core/json.hpp"
#include "core/sounds.hpp"
#include "core/texts.hpp"
#include "replay/replays.hpp"
#include "screens/foco.hpp"
#include "screens/navigation.hpp"
#include "songs/imported_start.hpp"
#include "songs/miniatura_importada.hpp"
#include "songs/song_pages_text.hpp"

namespace tf {

using namespace song_pages;

namespace {
constexpr int kWhite = 16777215;
constexpr int kGrey = 12632256;
constexpr int kPanel = 2105376;  // dark grey
constexpr double kCentreX = 240, kCentreY = 400;
constexpr double kFieldScale = 0.42;

FondoImportadas* fondo(Game& g) {
  return static_cast<FondoImportadas*>(g.rt.first(kFondoImportadas));
}

void creation_code(Game& g) {
  GameGlobals& G = g.G;
  G.Room = "MenuImportadas";
  G.Pista.reset();
  G.Guitarras.reset();
  G.PistasExtra.clear();
  G.Cancion = 0;
  G.ContadorAciertos = 0;
  G.AvanceAcierto = -192;
  for (int i = 0; i < kSongsPerImportPage; ++i) {
    auto* t = static_cast<MiniaturaImportada*>(g.rt.create(
        kMiniaturaImportada, (kRowX1 + kRowX2) / 2, kRowsTop + i * kRowPitch + kRowHeight / 2));
    t->fila = i;
  }
}

TypeInfo shape(double half_w, double half_h, int depth = 0) {
  TypeInfo t;
  t.has_shape = true;
  t.shape = {-half_w, -half_h, half_w, half_h};
  t.depth = depth;
  return t;
}

void centred(Renderer& r, double cx, double y, std::string_view text, double scale) {
  r.draw_text_2d(cx - r.text_width(text) * scale / 2, y, text, scale);
}

// A button's dark panel with its outline.
void panel(Renderer& r, double x1, double y1, double x2, double y2) {
  r.set_alpha(0.7);
  r.set_colour(0);
  r.draw_rect_2d(x1, y1, x2, y2, false);
  r.set_alpha(1);
  r.set_colour(kWhite);
  r.draw_rect_2d(x1, y1, x2, y2, true);
}

void click(Game& g) {
  g.audio.play(kSndNext, kSoundPriority);
}
}  // namespace

// ---- The page ----

std::string FondoImportadas::heading(int page, int songs, bool searching, const Texts* texts) {
  const auto in = [&](std::string_view t) { return texts ? (*texts)(t) : std::string(t); };
  if (songs == 0) return in(text::kNoneFound);
  const int first = page * kSongsPerImportPage + 1;
  const int last = std::min(songs, first + kSongsPerImportPage - 1);
  return fill(in(searching ? text::kFound : text::kYourSongs),
              {std::to_string(first), std::to_string(last), std::to_string(songs)});
}

void FondoImportadas::screen_start() {
  Game& g = game();
  SongList& list = g.song_list;
  if (!list.loaded()) list.load(g.ini);
  if (!g.labels.attached()) {
    const auto dir = g.platform.cache_dir();
    Platform* p = &g.platform;
    g.labels.attach(g.renderer, dir, [p] { p->cache_written(); });
    g.labels.prune(g.songs);
  }
  list.refresh(g.songs);
  // Back from a play (on the page it was started from), its preview waits for a tap again.
  list.pick({});
  g.controls.text_entry = true;
  sync_rows();
}

void FondoImportadas::screen_end() {
  Game& g = game();
  g.controls.text_entry = false;
  preview(nullptr);
  // Kept for the next run when the page is left, not at every page: a write waits for the disk.
  if (!again) g.song_list.save(g.ini, g.songs);
}

void FondoImportadas::sync_rows() {
  Game& g = game();
  g.G.PaginaImportadas = g.song_list.page();
  g.G.DificultadImportadas = static_cast<double>(g.song_list.difficulty());
  rt().for_each(kMiniaturaImportada,
                [&](Entity& e) { static_cast<MiniaturaImportada&>(e).sync(); });
}

void FondoImportadas::list_changed() {
  Game& g = game();
  g.song_list.refresh(g.songs);
  g.song_list.pick({});
  sync_rows();
}

void FondoImportadas::preview(const SongInfo* s) {
  Audio& audio = game().audio;
  if (!previewing.empty()) audio.stop(kPreviewSound);
  previewing.clear();
  preview_frames = 0;
  if (!s || !s->playable) return;
  // The song's own preview from its start, else a section of its backing: where song.ini says,
  // or a third in.
  int64_t from_us = 0;
  if (!s->preview.empty()) {
    audio.register_sound(kPreviewSound, s->preview.string());
  } else {
    audio.register_sound(kPreviewSound, s->backing.front().string());
    double from = s->preview_start_s >= 0 ? s->preview_start_s : s->length_s / 3;
    if (s->length_s > 0 && from >= s->length_s) from = 0;
    from_us = static_cast<int64_t>(std::llround(from * 1e6));
  }
  audio.play_from(kPreviewSound, kSoundPriority, from_us);
  audio.set_gain(kPreviewSound, kPreviewGain);
  previewing = s->id;
  // A recording that does not sound (it cannot be decoded) is not tried again at every frame.
  preview_silent = !audio.is_playing(kPreviewSound);
}

void FondoImportadas::tapped(int cancion) {
  Game& g = game();
  const auto& songs = g.songs.songs();
  if (cancion < 0 || cancion >= static_cast<int>(songs.size())) return;
  const SongInfo& s = songs[static_cast<size_t>(cancion)];
  if (g.song_list.picked() != s.id) {
    g.song_list.pick(s.id);  // the preview follows in this frame's step
    return;
  }
  const std::optional<Difficulty> d = s.playable ? s.pick(g.song_list.difficulty()) : std::nullopt;
  if (!d) return;
  std::string why;
  if (!IniciarCancionImportada(g, s, *d, &why)) {
    std::fprintf(stderr, "trifret: %s cannot start: %s\n", printable(s.folder.string()).c_str(),
                 printable(why).c_str());
  }
}

void FondoImportadas::step() {
  Game& g = game();
  // A replay watched from here has the sound to itself; the preview comes back after it.
  if (g.stand_in) return;
  // The focus of keys and pads picks the song it is on, as a first tap would.
  if (g.controls.show_focus()) {
    if (const auto* f = static_cast<Foco*>(rt().first(kFoco))) {
      if (const Entity* e = f->focused(); e && e->type() == kMiniaturaImportada) {
        const int c = static_cast<const MiniaturaImportada*>(e)->cancion;
        if (c >= 0) g.song_list.pick(g.songs.songs()[static_cast<size_t>(c)].id);
      }
    }
  }
  const std::string& picked = g.song_list.picked();
  if (picked != previewing) {
    preview(picked.empty() ? nullptr : g.songs.find(picked));
  } else if (!previewing.empty() && !preview_silent) {
    // Heard again from its start once it has ended, or after a section of the backing.
    const double seconds = ++preview_frames / std::max(1.0, rt().fps());
    if (!g.audio.is_playing(kPreviewSound) || seconds >= kPreviewSeconds) {
      preview(g.songs.find(previewing));
    }
  }
  look_for_best();
}

// Read once a song is picked (or its difficulty changes), not at every frame.
void FondoImportadas::look_for_best() {
  Game& g = game();
  const std::string& picked = g.song_list.picked();
  const SongInfo* s = picked.empty() || !g.replays ? nullptr : g.songs.find(picked);
  const std::optional<Difficulty> d =
      s && s->playable ? s->pick(g.song_list.difficulty()) : std::nullopt;
  const std::string key = d ? s->id + "." + std::string(difficulty_name(*d)) : std::string();
  if (key == best_key_) return;
  best_key_ = key;
  best_.reset();
  if (key.empty()) return;
  std::string why;
  best_ = g.replays->best(key, &why);
  if (!why.empty())
    std::fprintf(stderr, "trifret: the best replay of %s cannot be read (%s); it stays as it is\n",
                 printable(key).c_str(), printable(why).c_str());
}

void FondoImportadas::watch_best() {
  Game& g = game();
  if (!best_ || !g.replays) return;
  // The replay brings its own music.
  if (!previewing.empty()) g.audio.stop(kPreviewSound);
  previewing.clear();
  std::string why;
  if (!g.replays->watch(*best_, &why))
    std::fprintf(stderr, "trifret: the best replay of %s cannot be watched: %s\n",
                 printable(best_key_).c_str(), printable(why).c_str());
}

void FondoImportadas::type(char c) {
  SongList& list = game().song_list;
  if (list.query().size() >= kMaxQuery) return;
  if (c == ' ' && (list.query().empty() || list.query().back() == ' ')) return;
  list.set_query(list.query() + c);
  list_changed();
}

void FondoImportadas::erase() {
  SongList& list = game().song_list;
  if (list.query().empty()) return;
  std::string q = list.query();
  // A whole character: its UTF-8 continuation bytes go with it.
  do {
    q.pop_back();
  } while (!q.empty() && (static_cast<unsigned char>(q.back()) >> 6) == 2);
  list.set_query(q);
  list_changed();
}

void FondoImportadas::key_pressed(int code) {
  if (is_text_code(code)) type(static_cast<char>(code - kCodeText));
}

bool FondoImportadas::back() {
  if (teclado) {
    teclado = false;
    return true;
  }
  if (!game().song_list.query().empty()) {
    erase();
    return true;
  }
  return false;
}

void FondoImportadas::draw() {
  Game& g = game();
  Renderer& r = R();
  r.set_alpha(1);
  r.draw_image_2d("menu_bg", x, y, 1, 1);
  r.set_colour(kWhite);
  const SongList& list = g.song_list;
  const bool picked_plays = !previewing.empty();
  const std::string text = picked_plays ? g.texts(text::kTapAgain)
                                        : heading(list.page(), static_cast<int>(list.view().size()),
                                                  !list.query().empty(), &g.texts);
  centred(r, kCentreX, kHeadingY, text, kSmallText);
}

void FondoImportadas::report_fields(Json& out) const {
  const SongList& list = game().song_list;
  out.field("orden", std::string(text::kSortNames[static_cast<size_t>(list.sort())]))
      .field("busqueda", list.query())
      .field("pagina", list.page())
      .field("canciones", list.view().size())
      .field("elegida", list.picked())
      .field("vista_previa", previewing)
      .field("teclado", teclado);
}

// ---- Controls ----

void CampoBusqueda::pointer_pressed() {
  FondoImportadas* f = fondo(game());
  if (f) f->teclado = !f->teclado;
}

void CampoBusqueda::draw() {
  Renderer& r = R();
  const Rect s = rt().world_shape(*this);
  panel(r, s.x1, s.y1, s.x2, s.y2);
  const FondoImportadas* f = fondo(game());
  const std::string& q = game().song_list.query();
  const double width = s.x2 - s.x1 - 16;
  std::string shown = q.empty() ? game().texts(text::kSearch) : q;
  if (f && f->teclado) shown += "_";
  // The end of a long search is what is being typed: its start gives way.
  while (shown.size() > 1 && r.text_width(shown) * kFieldScale > width) {
    size_t cut = 1;
    while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) >> 6) == 2) ++cut;
    shown.erase(0, cut);
  }
  r.set_colour(q.empty() ? kGrey : kWhite);
  r.draw_text_2d(s.x1 + 8, (s.y1 + s.y2) / 2 - kFieldScale * 25, shown, kFieldScale);
}

// Paging and the other choices enter the page again, as the built-in pages do: the rows, the
// focus and the arrows start anew, the preview stops.
void enter_again(Game& g) {
  g.song_list.pick({});
  if (FondoImportadas* f = fondo(g)) f->again = true;
  g.rt.goto_screen("MenuImportadas");
}

void BotonOrden::pointer_released() {
  Game& g = game();
  if (under_keyboard(g, y)) return;
  click(g);
  g.song_list.set_sort(
      static_cast<SongSort>((static_cast<int>(g.song_list.sort()) + 1) % kSongSorts));
  g.song_list.set_page(0);
  enter_again(g);
}

void BotonOrden::draw() {
  Renderer& r = R();
  const Rect s = rt().world_shape(*this);
  panel(r, s.x1, s.y1, s.x2, s.y2);
  const double cx = (s.x1 + s.x2) / 2;
  r.set_colour(kGrey);
  centred(r, cx, s.y1 + 6, game().texts(text::kSort), kSmallText);
  r.set_colour(kWhite);
  centred(r, cx, s.y1 + 32,
          game().texts(text::kSortNames[static_cast<size_t>(game().song_list.sort())]), kSmallText);
}

void FlechaImportadasIzq::pointer_released() {
  Game& g = game();
  if (under_keyboard(g, y)) return;
  click(g);
  if (g.song_list.page() == 0) {
    rt().goto_previous();
    return;
  }
  g.song_list.set_page(g.song_list.page() - 1);
  enter_again(g);
}

void FlechaImportadasIzq::draw() {
  if (under_keyboard(game(), y)) return;
  R().draw_image_2d("flecha", x, y, -1, 1);
}

void FlechaImportadasDer::screen_start() {
  step();
}

void FlechaImportadasDer::step() {
  // Only where there is a page on (the focus passes it by otherwise).
  const SongList& list = game().song_list;
  visible = list.page() + 1 < list.pages();
}

void FlechaImportadasDer::pointer_released() {
  Game& g = game();
  if (under_keyboard(g, y) || g.song_list.page() + 1 >= g.song_list.pages()) return;
  click(g);
  g.song_list.set_page(g.song_list.page() + 1);
  enter_again(g);
}

void FlechaImportadasDer::draw() {
  if (under_keyboard(game(), y)) return;
  R().draw_image_2d("flecha", x, y, 1, 1);
}

void BotonDificultad::pointer_released() {
  Game& g = game();
  if (under_keyboard(g, y)) return;
  click(g);
  const int next = (static_cast<int>(g.song_list.difficulty()) + 1) % kDifficulties;
  g.song_list.set_difficulty(static_cast<Difficulty>(next));
  // Sorted by difficulty, the order follows it: from its first page.
  if (g.song_list.sort() == SongSort::kDifficulty) g.song_list.set_page(0);
  enter_again(g);
}

void BotonDificultad::draw() {
  if (under_keyboard(game(), y)) return;
  Renderer& r = R();
  panel(r, x - kButtonHalfW, y - kButtonHalfH, x + kButtonHalfW, y + kButtonHalfH);
  centred(r, x, y - 14,
          game().texts(text::kDifficulty[static_cast<size_t>(game().song_list.difficulty())]),
          0.55);
}

// ---- The on-screen keyboard ----

char TecladoImportadas::key_at(int column, int row) {
  static constexpr char kKeys[kKeyRows][kKeyColumns + 1] = {"ABCDEFGH", "IJKLMNOP", "QRSTUVWX",
                                                            "YZ012345", "6789  \b\n"};
  if (column < 0 || column >= kKeyColumns || row < 0 || row >= kKeyRows) return 0;
  const char c = kKeys[row][column];
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string TecladoImportadas::key_label(int column, int row) {
  const char c = key_at(column, row);
  if (c == ' ') return std::string(text::kSpace);
  if (c == '\b') return std::string(text::kErase);
  if (c == '\n') return std::string(text::kDone);
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
  return c ? std::string(1, c) : std::string();
}

void TecladoImportadas::step() {
  FondoImportadas* f = fondo(game());
  visible = f && f->teclado;
  if (!visible) return;
  for (int i = 0; i < kMaxPointers; ++i) {
    const PointerState& p = rt().pointer(i);
    if (!p.went_down || p.y < kKeysTop) continue;
    const char c =
        key_at(static_cast<int>(p.x / kKeyW), static_cast<int>((p.y - kKeysTop) / kKeyH));
    if (c == '\b') {
      f->erase();
    } else if (c == '\n') {
      f->teclado = false;
      visible = false;
      return;
    } else if (c) {
      f->type(c);
    }
  }
}

void TecladoImportadas::draw() {
  Renderer& r = R();
  // Opaque: the rows under it take no tap and should not seem to.
  r.set_alpha(1);
  r.set_colour(kPanel);
  r.draw_rect_2d(0, kKeyboardTop, kDesignWidth, kDesignHeight, false);
  for (int row = 0; row < kKeyRows; ++row) {
    for (int col = 0; col < kKeyColumns; ++col) {
      const char c = key_at(col, row);
      if (!c) continue;
      // Space spans two keys: drawn once, from its first.
      if (c == ' ' && col > 0 && key_at(col - 1, row) == ' ') continue;
      const int span = c == ' ' && key_at(col + 1, row) == ' ' ? 2 : 1;
      const double x1 = col * kKeyW + 3, y1 = kKeysTop + row * kKeyH + 3;
      const double x2 = (col + span) * kKeyW - 3, y2 = kKeysTop + (row + 1) * kKeyH - 3;
      panel(r, x1, y1, x2, y2);
      std::string label = key_label(col, row);
      if (label == text::kSpace || label == text::kDone) label = game().texts(label);
      const double scale = label.size() == 1 || label == text::kErase ? 0.5 : kSmallText;
      centred(r, (x1 + x2) / 2, (y1 + y2) / 2 - scale * 25, label, scale);
    }
  }
}

// ---- Registration ----

bool under_keyboard(Game& g, double y) {
  const FondoImportadas* f = fondo(g);
  return f && f->teclado && y >= kKeyboardTop;
}

bool import_pages_back(Game& g) {
  FondoImportadas* f = fondo(g);
  return f && f->back();
}

std::vector<Placement> menu2_more_layout(Game& game) {
  if (game.songs.empty()) return {};
  return {{kFlechaDerecha, kRightArrowX, kArrowY, 0, false}};
}

void add_import_pages(Game& game) {
  register_entity<MiniaturaImportada>(game, kMiniaturaImportada, "MiniaturaImportada",
                                      shape((kRowX2 - kRowX1) / 2, kRowHeight / 2));
  TypeInfo backdrop;
  backdrop.depth = 1000;
  register_entity<FondoImportadas>(game, kFondoImportadas, "FondoImportadas", backdrop);
  register_entity<CampoBusqueda>(
      game, kCampoBusqueda, "CampoBusqueda",
      shape((kSearchX2 - kSearchX1) / 2, (kBarBottom - kBarTop) / 2, -100));
  register_entity<BotonOrden>(game, kBotonOrden, "BotonOrden",
                              shape((kSortX2 - kSortX1) / 2, (kBarBottom - kBarTop) / 2, -100));
  register_entity<FlechaImportadasIzq>(game, kFlechaImportadasIzq, "FlechaImportadasIzq",
                                       shape(kArrowHalfW, kArrowHalfH, -100));
  register_entity<FlechaImportadasDer>(game, kFlechaImportadasDer, "FlechaImportadasDer",
                                       shape(kArrowHalfW, kArrowHalfH, -100));
  register_entity<BotonDificultad>(game, kBotonDificultad, "BotonDificultad",
                                   shape(kButtonHalfW, kButtonHalfH, -100));
  TypeInfo keyboard;
  keyboard.depth = -200;
  keyboard.visible = false;
  register_entity<TecladoImportadas>(game, kTecladoImportadas, "TecladoImportadas", keyboard);
  Game* g = &game;
  ScreenDef screen;
  screen.name = "MenuImportadas";
  screen.fps = 30;
  const double bar_y = (kBarTop + kBarBottom) / 2;
  screen.layout = {
      {kAtras, 0, 0, 0, false},
      {kFondoImportadas, kCentreX, kCentreY, 0, false},
      {kCampoBusqueda, (kSearchX1 + kSearchX2) / 2, bar_y, 0, false},
      {kBotonOrden, (kSortX1 + kSortX2) / 2, bar_y, 0, false},
      {kFlechaImportadasIzq, kLeftArrowX, kArrowY, 0, false},
      {kBotonDificultad, kCentreX, kArrowY, 0, false},
      {kFlechaImportadasDer, kRightArrowX, kArrowY, 0, false},
      {kTecladoImportadas, 0, 0, 0, false},
      {kAgregarBanner, 0, 0, 0, false},
      {kFoco, 0, 0, 0, false},
  };
  screen.creation_code = [g] { creation_code(*g); };
  game.rt.add_screen(std::move(screen));
}

}  // namespace tf
