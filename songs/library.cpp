#include "songs/library.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/audio.hpp"

namespace tf {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Reads a whole file of at most max bytes.
bool read_file(const fs::path& file, size_t max, std::string& out, std::string* why) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  const std::string name = file.filename().string();
  if (ec) {
    if (why) *why = name + " cannot be read";
    return false;
  }
  if (size > max) {
    if (why) *why = name + " is larger than " + std::to_string(max >> 10) + " KiB";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  out.assign(static_cast<size_t>(size), '\0');
  if (!in || !in.read(out.data(), static_cast<std::streamsize>(size))) {
    if (why) *why = name + " cannot be read";
    return false;
  }
  return true;
}

// Text as valid UTF-8: a file that is not UTF-8 is taken as Latin-1, as older song files are.
// Control characters go.
std::string clean_text(std::string_view s) {
  auto valid_utf8 = [](std::string_view t) {
    for (size_t i = 0; i < t.size();) {
      const auto c = static_cast<unsigned char>(t[i]);
      const int len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
      if (len == 0 || i + static_cast<size_t>(len) > t.size()) return false;
      for (int k = 1; k < len; ++k) {
        if ((static_cast<unsigned char>(t[i + static_cast<size_t>(k)]) >> 6) != 2) return false;
      }
      i += static_cast<size_t>(len);
    }
    return true;
  };
  std::string out;
  if (valid_utf8(s)) {
    for (char c : s) {
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    }
  } else {
    for (char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7f) continue;
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
      }
    }
  }
  constexpr size_t kMaxText = 200;
  if (out.size() > kMaxText) {
    size_t cut = kMaxText;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) >> 6) == 2) --cut;
    out.resize(cut);
  }
  return out;
}

// The first page of an OGG Vorbis file: capture pattern, a first page, and the identification
// header with channels and a sample rate recordings are made at. The decoder deals with the rest
// as it plays. The reason otherwise.
bool ogg_vorbis(const fs::path& file, std::string* why) {
  *why = "is not an OGG Vorbis recording";
  std::ifstream in(file, std::ios::binary);
  unsigned char h[27 + 255 + 16] = {};
  in.read(reinterpret_cast<char*>(h), 27);
  if (in.gcount() != 27 || std::string_view(reinterpret_cast<char*>(h), 4) != "OggS" || h[4] != 0 ||
      !(h[5] & 0x02))
    return false;
  const int segments = h[26];
  in.read(reinterpret_cast<char*>(h + 27), segments + 16);
  if (in.gcount() != segments + 16) return false;
  const unsigned char* p = h + 27 + segments;
  if (p[0] != 1 || std::string_view(reinterpret_cast<const char*>(p + 1), 6) != "vorbis")
    return false;
  const uint32_t version = p[7] | (p[8] << 8) | (p[9] << 16) | (static_cast<uint32_t>(p[10]) << 24);
  const int channels = p[11];
  const uint32_t rate = p[12] | (p[13] << 8) | (p[14] << 16) | (static_cast<uint32_t>(p[15]) << 24);
  if (version != 0 || channels == 0 || rate == 0) return false;
  if (!usable_sample_rate(rate)) {
    *why = "says it was made at " + std::to_string(rate) + " Hz (recordings have 8000 to 192000)";
    return false;
  }
  return true;
}

// A PNG whose header is whole and whose sides are within bounds; the reason otherwise.
bool usable_png(const fs::path& file, std::string* why, int& w_out, int& h_out) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxLabelBytes) {
    *why = "larger than 4 MiB";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), 24);
  static const unsigned char kSig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (in.gcount() != 24 || !std::equal(kSig, kSig + 8, h) ||
      std::string_view(reinterpret_cast<char*>(h + 12), 4) != "IHDR") {
    *why = "not a PNG image";
    return false;
  }
  auto be32 = [&](int at) {
    return (static_cast<uint32_t>(h[at]) << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
  };
  const uint32_t w = be32(16), hgt = be32(20);
  if (w == 0 || hgt == 0 || w > kMaxLabelSide || hgt > kMaxLabelSide) {
    *why = "an image of " + std::to_string(w) + " x " + std::to_string(hgt) +
           " pixels (at most 1024 a side)";
    return false;
  }
  w_out = static_cast<int>(w);
  h_out = static_cast<int>(hgt);
  return true;
}

// The folder's files by their names in lower case.
std::map<std::string, fs::path> files_of(const fs::path& folder) {
  std::map<std::string, fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (it->is_regular_file(fe)) out.emplace(lower(it->path().filename().string()), it->path());
  }
  return out;
}

bool is_song_file(const std::string& lower_name) {
  return lower_name == "notes.mid" || lower_name == "notes.chart" || lower_name == "song.ini";
}

std::optional<SongChart> read_chart_file(const fs::path& file, std::string* bytes_out,
                                         std::string* why) {
  std::string bytes;
  if (!read_file(file, kMaxChartBytes, bytes, why)) return std::nullopt;
  std::string inner;
  std::optional<SongChart> chart;
  if (lower(file.extension().string()) == ".mid") {
    chart = read_midi_chart({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &inner);
  } else {
    chart = read_text_chart(bytes, &inner);
  }
  if (!chart && why) *why = file.filename().string() + ": " + inner;
  if (bytes_out) *bytes_out = std::move(bytes);
  return chart;
}

}  // namespace

uint64_t chart_hash(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::optional<Difficulty> SongInfo::pick(Difficulty wanted) const {
  const int w = static_cast<int>(wanted);
  for (int d = w; d >= 0; --d) {
    if (has(static_cast<Difficulty>(d))) return static_cast<Difficulty>(d);
  }
  for (int d = w + 1; d < kDifficulties; ++d) {
    if (has(static_cast<Difficulty>(d))) return static_cast<Difficulty>(d);
  }
  return std::nullopt;
}

std::string SongInfo::section(Difficulty d) const {
  return id + "." + std::string(difficulty_name(d));
}

bool parse_song_ini(std::string_view text, SongInfo& song, std::string* why) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool in_song = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      in_song = close != std::string_view::npos && lower(trim(line.substr(1, close - 1))) == "song";
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_song || eq == std::string_view::npos) continue;
    const std::string key = lower(trim(line.substr(0, eq)));
    const std::string_view value = trim(line.substr(eq + 1));
    if (key == "name") {
      song.name = clean_text(value);
    } else if (key == "artist") {
      song.artist = clean_text(value);
    } else if (key == "delay" && !value.empty()) {
      const std::string v(value);
      char* end = nullptr;
      const double ms = std::strtod(v.c_str(), &end);
      if (end != v.c_str() + v.size() || !std::isfinite(ms)) {
        if (why) *why = "song.ini: delay '" + clean_text(v) + "' is not a number";
        return false;
      }
      if (std::fabs(ms) > kMaxChartSeconds * 1000) {
        if (why) *why = "song.ini: a delay of more than an hour";
        return false;
      }
      song.delay_ms = ms;
    }
  }
  return true;
}

SongInfo read_song_folder(const fs::path& folder) {
  SongInfo song;
  song.folder = folder;
  song.name = clean_text(folder.filename().string());
  const auto files = files_of(folder);
  auto file = [&](const char* name) {
    const auto it = files.find(name);
    return it == files.end() ? fs::path() : it->second;
  };
  auto refuse = [&](std::string why) {
    song.playable = false;
    if (song.reason.empty()) song.reason = std::move(why);
  };

  if (const fs::path ini = file("song.ini"); !ini.empty()) {
    std::string text, why;
    if (!read_file(ini, kMaxSongIniBytes, text, &why) || !parse_song_ini(text, song, &why))
      refuse(why);
  }

  // Reading the chart and folding every difficulty here, so the list shows what each one holds.
  std::string bytes, why;
  std::optional<SongChart> chart;
  for (const char* name : {"notes.mid", "notes.chart"}) {
    const fs::path f = file(name);
    if (f.empty()) continue;
    std::string this_why;
    chart = read_chart_file(f, &bytes, &this_why);
    if (chart) {
      song.chart = f;
      break;
    }
    if (why.empty()) why = this_why;
  }
  if (song.chart.empty()) {
    refuse(why.empty() ? "no notes.mid or notes.chart" : why);
  } else {
    song.id = "song-";
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(chart_hash(bytes)));
    song.id += hex;
    for (int d = 0; d < kDifficulties; ++d) {
      const double v = imported_velocidad(static_cast<Difficulty>(d));
      song.notes[static_cast<size_t>(d)] =
          static_cast<int>(fold_part(chart->parts[static_cast<size_t>(d)],
                                     chart->offset_seconds + song.delay_ms / 1000.0, v)
                               .size());
    }
    if (!song.easiest()) refuse("no notes after the start of the recordings");
  }

  // Recordings: guitar.ogg leads; every other one (a preview excepted) is the backing.
  for (const auto& [name, path] : files) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ogg") != 0) continue;
    if (name == "preview.ogg") continue;
    if (std::string why; !ogg_vorbis(path, &why)) {
      refuse(path.filename().string() + " " + why);
      continue;
    }
    if (name == "guitar.ogg") {
      song.lead = path;
    } else if (song.backing.size() < kMaxBackingRecordings) {
      song.backing.push_back(path);
    }
  }
  // A song whose only recording is its guitar plays it as the backing, and hits only count.
  if (song.backing.empty() && !song.lead.empty()) std::swap(song.lead, song.backing.emplace_back());
  if (song.backing.empty()) refuse("no OGG recording");

  for (const char* name : {"label.png", "album.png"}) {
    const fs::path f = file(name);
    if (f.empty()) continue;
    std::string bad;
    if (usable_png(f, &bad, song.label_w, song.label_h)) {
      song.label = f;
      break;
    }
    song.warnings.push_back(f.filename().string() + " is " + bad + "; a cover is drawn instead");
  }

  if (song.reason.empty()) song.playable = true;
  return song;
}

std::vector<LaneNote> load_folded_part(const SongInfo& song, Difficulty d, std::string* why) {
  std::optional<SongChart> chart = read_chart_file(song.chart, nullptr, why);
  if (!chart) return {};
  return fold_part(chart->parts[static_cast<size_t>(d)],
                   chart->offset_seconds + song.delay_ms / 1000.0, imported_velocidad(d));
}

void SongLibrary::scan(const std::vector<fs::path>& roots, const Progress& progress) {
  // Song folders first (cheap), then each one read (the work the progress counts).
  std::vector<fs::path> found;
  size_t searched = 0;
  std::vector<std::pair<fs::path, int>> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.emplace_back(*it, 0);
  while (!stack.empty() && searched < kMaxFoldersSearched && found.size() < kMaxSongs) {
    auto [dir, depth] = stack.back();
    stack.pop_back();
    ++searched;
    std::vector<fs::path> subdirs;
    bool song = false;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fe;
      // Linked folders inside are not followed, so a link back up cannot loop the search.
      if (it->is_symlink(fe)) continue;
      if (it->is_directory(fe)) {
        subdirs.push_back(it->path());
      } else if (is_song_file(lower(it->path().filename().string()))) {
        song = true;
      }
    }
    if (song) {
      found.push_back(dir);  // a song folder's own subfolders are its business
      continue;
    }
    if (depth >= kMaxSearchDepth) continue;
    std::sort(subdirs.begin(), subdirs.end());
    for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) stack.emplace_back(*it, depth + 1);
  }

  songs_.clear();
  songs_.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    songs_.push_back(read_song_folder(found[i]));
    if (progress) progress(i + 1, found.size());
  }
  std::stable_sort(songs_.begin(), songs_.end(), [](const SongInfo& a, const SongInfo& b) {
    const std::string an = lower(a.name), bn = lower(b.name);
    if (an != bn) return an < bn;
    const std::string aa = lower(a.artist), ba = lower(b.artist);
    if (aa != ba) return aa < ba;
    return a.folder < b.folder;
  });
  mark_duplicates();
}

void SongLibrary::mark_duplicates() {
  for (size_t i = 0; i < songs_.size(); ++i) {
    if (songs_[i].id.empty()) continue;
    for (size_t j = 0; j < i; ++j) {
      if (songs_[j].id == songs_[i].id) {
        songs_[i].playable = false;
        songs_[i].reason = "the same chart as " + songs_[j].folder.string();
        break;
      }
    }
  }
}

const SongInfo& SongLibrary::add_folder(const fs::path& folder) {
  std::error_code ec;
  const fs::path want = fs::weakly_canonical(folder, ec);
  for (const SongInfo& s : songs_) {
    if (fs::weakly_canonical(s.folder, ec) == want) return s;
  }
  songs_.push_back(read_song_folder(folder));
  mark_duplicates();
  return songs_.back();
}

const SongInfo* SongLibrary::find(std::string_view ref) const {
  for (const SongInfo& s : songs_) {
    if (!s.id.empty() && s.id == ref && s.playable) return &s;
  }
  for (const SongInfo& s : songs_) {
    if (!s.id.empty() && s.id == ref) return &s;
  }
  std::error_code ec;
  const fs::path want = fs::weakly_canonical(fs::path(ref), ec);
  for (const SongInfo& s : songs_) {
    if (fs::weakly_canonical(s.folder, ec) == want) return &s;
  }
  return nullptr;
}

}  // namespace tf
