#include "songs/miniatura_importada.hpp"

#include <algorithm>
#include <cmath>

#include "core/json.hpp"
#include "core/score.hpp"
#include "core/texts.hpp"
#include "screens/import_pages.hpp"
#include "songs/library.hpp"
#include "songs/miniatura.hpp"
#include "songs/song_pages_text.hpp"
#include "store/best_scores.hpp"
#include "store/progress.hpp"

namespace tf {

using namespace song_pages;

namespace {
constexpr int kWhite = 16777215;
constexpr int kGrey = 12632256;
constexpr int kWarning = make_colour(255, 170, 90);
constexpr double kTitleScale = 0.42;
// Within a row, from its top-left corner.
constexpr double kPad = 6;
constexpr double kLabelW = 120, kLabelH = 72;
constexpr double kTextX = kPad + kLabelW + 10;
constexpr double kTextRight = kRowX2 - kRowX1 - kPad;
constexpr double kTitleY = 6, kArtistY = 32, kInfoY = 58, kInfoH = 16;
constexpr double kPipsX = kTextX + 50, kPip = 12, kPipStep = 15;
constexpr double kBarX = kTextRight - MiniaturaImportada::kBarWidth;

// A dark colour of the cover's own, from its name and artist.
int cover_colour(const SongInfo& s) {
  const uint64_t h = chart_hash(s.name + "\n" + s.artist);
  const double hue = static_cast<double>(h % 360);
  const double c = 0.45, x = c * (1 - std::fabs(std::fmod(hue / 60, 2) - 1));
  double r = 0, g = 0, b = 0;
  if (hue < 60) {
    r = c, g = x;
  } else if (hue < 120) {
    r = x, g = c;
  } else if (hue < 180) {
    g = c, b = x;
  } else if (hue < 240) {
    g = x, b = c;
  } else if (hue < 300) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  auto byte = [](double v) { return static_cast<int>(std::lround((v + 0.1) * 255)); };
  return make_colour(byte(r), byte(g), byte(b));
}

// The text shortened, with "...", to fit the width at the scale.
std::string shorten(Renderer& r, const std::string& text, double scale, double width) {
  const auto lines = MiniaturaImportada::wrap(
      text, [&](const std::string& line) { return r.text_width(line) * scale <= width; }, 1);
  return lines.empty() ? std::string() : lines[0];
}

// The first letter of a title, for a cover without a label (the name's own: a letter of the
// name as it is written).
std::string initial(const std::string& name) {
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (name[i] != ' ') return name.substr(i, len);
    i += len;
  }
  return {};
}
}  // namespace

std::vector<std::string> MiniaturaImportada::wrap(
    const std::string& text, const std::function<bool(const std::string&)>& fits,
    size_t max_lines) {
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    const size_t j = text.find(' ', i);
    const size_t end = j == std::string::npos ? text.size() : j;
    if (end > i) words.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  // The last line cut short at a character's start until it fits with "..." after it.
  const auto dots = [&](std::string& line) {
    while (!line.empty() && !fits(line + "...")) {
      size_t cut = line.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) >> 6) == 2) --cut;
      line.resize(cut);
    }
    line += "...";
  };
  std::vector<std::string> lines;
  size_t w = 0;
  while (w < words.size() && lines.size() < max_lines) {
    std::string line = words[w++];
    while (w < words.size() && fits(line + " " + words[w])) line += " " + words[w++];
    if (!fits(line)) {  // a word too long for a line of its own: the text ends there
      dots(line);
      lines.push_back(line);
      return lines;
    }
    lines.push_back(line);
  }
  if (w < words.size() && !lines.empty()) dots(lines.back());
  return lines;
}

std::string MiniaturaImportada::length_text(double seconds) {
  if (!(seconds > 0)) return {};
  const auto s = static_cast<long>(std::lround(seconds));
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

void MiniaturaImportada::sync() {
  Game& g = game();
  cancion = g.song_list.song_at(fila);
  visible = cancion >= 0;
  if (cancion < 0) {
    shown_id_.clear();
    dificultad.reset();
    avance = notas = avanceBarra = mejorPuntos = 0;
    return;
  }
  const SongInfo& s = g.songs.songs()[static_cast<size_t>(cancion)];
  const Difficulty chosen = g.song_list.difficulty();
  if (s.id == shown_id_ && chosen == shown_difficulty_ && !s.id.empty()) return;
  shown_id_ = s.id;
  shown_difficulty_ = chosen;
  dificultad.reset();
  avance = notas = avanceBarra = mejorPuntos = 0;
  if (s.playable) dificultad = s.pick(chosen);
  if (dificultad) {
    avance = read_best(g.ini, s.section(*dificultad));
    notas = s.notes[static_cast<size_t>(*dificultad)];
    avanceBarra = kBarWidth / notas * avance;
    mejorPuntos = read_best_score(g.ini, s.section(*dificultad));
  }
}

void MiniaturaImportada::draw() {
  const auto& songs = game().songs.songs();
  if (cancion < 0 || cancion >= static_cast<int>(songs.size())) return;
  const SongInfo& s = songs[static_cast<size_t>(cancion)];
  Renderer& r = R();
  const double left = kRowX1, top = y - kRowHeight / 2;
  const bool picked = game().song_list.picked() == s.id && !s.id.empty();

  r.set_alpha(picked ? 0.85 : 0.6);
  r.set_colour(picked ? make_colour(40, 40, 70) : 0);
  r.draw_rect_2d(kRowX1, top, kRowX2, top + kRowHeight, false);
  r.set_alpha(1);
  if (picked) {
    r.set_colour(kWhite);
    for (int i = 0; i < 2; ++i)
      r.draw_rect_2d(kRowX1 + i, top + i, kRowX2 - i, top + kRowHeight - i, true);
  }

  // The label at thumbnail size, or a cover of the song's own colour and its initials.
  const double lx = left + kPad, ly = top + (kRowHeight - kLabelH) / 2;
  const LabelCache::Image label = game().labels.image(s);
  if (!label.name.empty()) {
    const double scale = std::min(kLabelW / label.w, kLabelH / label.h);
    r.draw_image_2d(label.name, lx + kLabelW / 2, ly + kLabelH / 2, scale, scale);
  } else {
    r.set_colour(cover_colour(s));
    r.draw_rect_2d(lx, ly, lx + kLabelW, ly + kLabelH, false);
    r.set_colour(kWhite);
    const std::string letters = initial(s.name);
    const double scale = 0.8;
    r.draw_text_2d(lx + kLabelW / 2 - r.text_width(letters) * scale / 2,
                   ly + kLabelH / 2 - scale * 25, shorten(r, letters, scale, kLabelW - 8), scale);
  }

  // The best's replay to watch, over the label's foot.
  if (leads_to_best()) {
    // On one line, or two where the words are wide.
    const auto lines = MiniaturaImportada::wrap(
        game().texts(text::kWatchBest),
        [&](const std::string& l) { return r.text_width(l) * kSmallText <= kLabelW - 8; }, 2);
    const double band = 6 + 18 * static_cast<double>(lines.size());
    r.set_alpha(0.75);
    r.set_colour(0);
    r.draw_rect_2d(lx, ly + kLabelH - band, lx + kLabelW, ly + kLabelH, false);
    r.set_alpha(1);
    r.set_colour(kWhite);
    r.draw_rect_2d(lx, ly, lx + kLabelW, ly + kLabelH, true);
    for (size_t i = 0; i < lines.size(); ++i)
      r.draw_text_2d(lx + kLabelW / 2 - r.text_width(lines[i]) * kSmallText / 2,
                     ly + kLabelH - band + 3 + 18 * static_cast<double>(i), lines[i], kSmallText);
  }

  // The preview playing: three bars beside the title, moving with the frames.
  const bool playing =
      picked && game().rt.first(kFondoImportadas) &&
      static_cast<const FondoImportadas*>(game().rt.first(kFondoImportadas))->previewing == s.id;
  const double title_width = kTextRight - kTextX - (playing ? 28 : 0);
  r.set_colour(kWhite);
  r.draw_text_2d(left + kTextX, top + kTitleY, shorten(r, s.name, kTitleScale, title_width),
                 kTitleScale);
  if (playing) {
    const uint64_t f = game().rt.frame_number();
    for (int i = 0; i < 3; ++i) {
      const double h = 4 + static_cast<double>((f / 3 + static_cast<uint64_t>(i) * 5) % 13);
      const double bx = left + kTextRight - 22 + i * 8;
      r.draw_rect_2d(bx, top + kTitleY + 20 - h, bx + 5, top + kTitleY + 20, false);
    }
  }
  if (!s.playable) {
    // Why, on the two lines under the title.
    r.set_colour(kWarning);
    const auto lines = MiniaturaImportada::wrap(
        fill(game().texts(text::kCannotPlay), {printable(s.reason)}),
        [&](const std::string& l) { return r.text_width(l) * kSmallText <= kTextRight - kTextX; },
        2);
    for (size_t i = 0; i < lines.size(); ++i)
      r.draw_text_2d(left + kTextX, top + (i == 0 ? kArtistY : kInfoY - 1), lines[i], kSmallText);
    return;
  }
  // The artist, and at the line's end the best score once there is one.
  double artist_width = kTextRight - kTextX;
  if (dificultad && mejorPuntos > 0) {
    const Texts& tr = game().texts;
    const char mark = tr.language() == Language::kSpanish ? '.' : ',';
    const std::string best = fill(
        tr(text::kBestScore), {grouped(static_cast<int64_t>(std::min(mejorPuntos, 1e15)), mark)});
    const double w = r.text_width(best) * kSmallText;
    r.set_colour(kWhite);
    r.draw_text_2d(left + kTextRight - w, top + kArtistY, best, kSmallText);
    artist_width -= w + 10;
  }
  r.set_colour(kGrey);
  r.draw_text_2d(left + kTextX, top + kArtistY, shorten(r, s.artist, kSmallText, artist_width),
                 kSmallText);

  // The length, the rating of the part played (and which part, when it is not the one chosen),
  // and the best.
  const double iy = top + kInfoY;
  r.set_colour(kWhite);
  r.draw_text_2d(left + kTextX, iy - 1, shorten(r, length_text(s.length_s), kSmallText, 54),
                 kSmallText);
  if (dificultad) {
    const int rating = s.rating(*dificultad);
    for (int i = 0; i < 5; ++i) {
      const double px = left + kPipsX + i * kPipStep, py = iy + (kInfoH - kPip) / 2;
      r.set_colour(i < rating ? kWhite : kGrey);
      r.draw_rect_2d(px, py, px + kPip, py + kPip, i >= rating);
    }
    if (*dificultad != game().song_list.difficulty()) {
      r.set_colour(kGrey);
      const double dx = left + kPipsX + 5 * kPipStep + 6;
      r.draw_text_2d(dx, iy - 1,
                     shorten(r, game().texts(text::kDifficulty[static_cast<size_t>(*dificultad)]),
                             kSmallText, left + kBarX - 6 - dx),
                     kSmallText);
    }
    draw_best_bar(r, left + kBarX, iy, left + kBarX + kBarWidth, iy + kInfoH, avanceBarra,
                  static_cast<int>(G().colorMenu));
  }
}

void MiniaturaImportada::pointer_pressed() {
  if (cancion < 0 || under_keyboard(game(), y)) return;
  auto* f = static_cast<FondoImportadas*>(game().rt.first(kFondoImportadas));
  if (!f) return;
  if (leads_to_best() && pressed_on_label()) {
    f->watch_best();
  } else {
    f->tapped(cancion);
  }
}

bool MiniaturaImportada::leads_to_best() {
  const auto& songs = game().songs.songs();
  if (cancion < 0 || cancion >= static_cast<int>(songs.size())) return false;
  const std::string& id = songs[static_cast<size_t>(cancion)].id;
  const auto* f = static_cast<const FondoImportadas*>(game().rt.first(kFondoImportadas));
  return f && f->best_replay() && f->best_replay()->song_id == id &&
         game().song_list.picked() == id;
}

// The press being handled went down on the row's label.
bool MiniaturaImportada::pressed_on_label() {
  const double top = y - kRowHeight / 2;
  for (const PointerState& p : game().rt.pointers()) {
    if (!p.went_down || p.down_us != game().rt.input_us()) continue;
    if (p.y < top || p.y > top + kRowHeight) continue;
    return p.x >= kRowX1 + kPad && p.x <= kRowX1 + kPad + kLabelW;
  }
  return false;
}

void MiniaturaImportada::report_fields(Json& out) const {
  const auto& songs = game().songs.songs();
  const bool known = cancion >= 0 && cancion < static_cast<int>(songs.size());
  out.field("song", known ? songs[static_cast<size_t>(cancion)].id : std::string())
      .field("fila", fila)
      .field("difficulty", dificultad ? std::string(difficulty_name(*dificultad)) : std::string())
      .field("avance", avance)
      .field("notas", notas)
      .field("avanceBarra", avanceBarra)
      .field("mejorPuntos", mejorPuntos);
}

}  // namespace tf
