#include "songs/miniatura_importada.hpp"

#include <algorithm>
#include <cmath>

#include "core/json.hpp"
#include "songs/imported_start.hpp"
#include "songs/library.hpp"
#include "songs/miniatura.hpp"
#include "store/progress.hpp"

namespace tf {

namespace {
constexpr double kHalf = 100;  // covers are 200 x 200, like the built-in ones
constexpr int kWhite = 16777215;
constexpr int kGrey = 12632256;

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

void centred(Renderer& r, double cx, double y, const std::string& text, double scale) {
  r.draw_text_2d(cx - r.text_width(text) * scale / 2, y, text, scale);
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Lines of text that fit the cover's width at a scale, at most max_lines of them.
std::vector<std::string> fit(Renderer& r, const std::string& text, double scale, size_t max_lines) {
  const double width = 2 * kHalf - 16;
  return MiniaturaImportada::wrap(
      text, [&](const std::string& line) { return r.text_width(line) * scale <= width; },
      max_lines);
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
  std::vector<std::string> lines;
  size_t w = 0;
  while (w < words.size() && lines.size() < max_lines) {
    std::string line = words[w++];
    while (w < words.size() && fits(line + " " + words[w])) line += " " + words[w++];
    // A word too long for a line of its own is cut, at a character's start.
    while (line.size() > 1 && !fits(line)) {
      size_t cut = line.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) >> 6) == 2) --cut;
      line.resize(cut);
    }
    lines.push_back(line);
  }
  if (w < words.size() && !lines.empty()) {
    std::string& last = lines.back();
    while (!last.empty() && !fits(last + "...")) {
      size_t cut = last.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(last[cut]) >> 6) == 2) --cut;
      last.resize(cut);
    }
    last += "...";
  }
  return lines;
}

void MiniaturaImportada::screen_start() {
  const auto& songs = game().songs.songs();
  if (cancion < 0 || cancion >= static_cast<int>(songs.size())) return;
  const SongInfo& s = songs[static_cast<size_t>(cancion)];
  dificultad.reset();
  if (s.playable)
    dificultad = s.pick(static_cast<Difficulty>(std::lround(G().DificultadImportadas)));
  Pixeles = kHalf * 2;
  if (dificultad) {
    avance = read_best(game().ini, s.section(*dificultad));
    notas = s.notes[static_cast<size_t>(*dificultad)];
    ValorNota = Pixeles / notas;
    avanceBarra = ValorNota * avance;
  }
  if (!s.label.empty()) R().register_image("label:" + s.id, s.label.string());
}

void MiniaturaImportada::draw() {
  const auto& songs = game().songs.songs();
  if (cancion < 0 || cancion >= static_cast<int>(songs.size())) return;
  const SongInfo& s = songs[static_cast<size_t>(cancion)];
  Renderer& r = R();
  const double left = x - kHalf, right = x + kHalf;

  r.set_alpha(1);
  r.set_colour(cover_colour(s));
  r.draw_rect_2d(left, y - kHalf, right, y + kHalf, false);
  r.set_colour(kWhite);
  if (!s.label.empty() && s.label_w > 0 && s.label_h > 0) {
    const double scale = std::min(190.0 / s.label_w, 100.0 / s.label_h);
    r.draw_image_2d("label:" + s.id, x, y - 10, scale, scale);
    const auto name = fit(r, s.name, 0.34, 1);
    if (!name.empty()) centred(r, x, y + 47, name[0], 0.34);
  } else {
    double line_y = y - 62;
    for (const std::string& line : fit(r, s.name, 0.42, 3)) {
      centred(r, x, line_y, line, 0.42);
      line_y += 22;
    }
    r.set_colour(kGrey);
    line_y = std::max(line_y + 6, y + 8.0);
    for (const std::string& line : fit(r, s.artist, 0.3, 2)) {
      centred(r, x, line_y, line, 0.3);
      line_y += 16;
    }
  }
  if (dificultad) {
    r.set_colour(kWhite);
    centred(r, x, y + 74, game().texts(upper(difficulty_name(*dificultad))), 0.32);
  } else {
    r.set_colour(0);
    r.set_alpha(0.65);
    r.draw_rect_2d(left, y - kHalf, right, y + kHalf, false);
    r.set_alpha(1);
    r.set_colour(kWhite);
    centred(r, x, y - 40, game().texts("CANNOT PLAY"), 0.36);
    double line_y = y - 10;
    for (const std::string& line : fit(r, s.reason, 0.26, 4)) {
      centred(r, x, line_y, line, 0.26);
      line_y += 15;
    }
  }

  draw_best_bar(r, x, y, avanceBarra, static_cast<int>(G().colorMenu));
}

void MiniaturaImportada::pointer_pressed() {
  const auto& songs = game().songs.songs();
  if (!dificultad || cancion < 0 || cancion >= static_cast<int>(songs.size())) return;
  std::string why;
  if (!IniciarCancionImportada(game(), songs[static_cast<size_t>(cancion)], *dificultad, &why)) {
    std::fprintf(stderr, "trifret: %s cannot start: %s\n",
                 songs[static_cast<size_t>(cancion)].folder.string().c_str(), why.c_str());
  }
}

void MiniaturaImportada::report_fields(Json& out) const {
  const auto& songs = game().songs.songs();
  const bool known = cancion >= 0 && cancion < static_cast<int>(songs.size());
  out.field("song", known ? songs[static_cast<size_t>(cancion)].id : std::string())
      .field("difficulty", dificultad ? std::string(difficulty_name(*dificultad)) : std::string())
      .field("avance", avance)
      .field("notas", notas)
      .field("avanceBarra", avanceBarra);
}

}  // namespace tf
