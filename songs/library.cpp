#include "songs/library.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/audio.hpp"
#include "songs/song_cache.hpp"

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
// header with channels and a sample rate, which it gives (0 when the file is none). The decoder
// deals with the rest as it plays.
uint32_t ogg_vorbis_rate(std::ifstream& in) {
  unsigned char h[27 + 255 + 16] = {};
  in.read(reinterpret_cast<char*>(h), 27);
  if (in.gcount() != 27 || std::string_view(reinterpret_cast<char*>(h), 4) != "OggS" || h[4] != 0 ||
      !(h[5] & 0x02))
    return 0;
  const int segments = h[26];
  in.read(reinterpret_cast<char*>(h + 27), segments + 16);
  if (in.gcount() != segments + 16) return 0;
  const unsigned char* p = h + 27 + segments;
  if (p[0] != 1 || std::string_view(reinterpret_cast<const char*>(p + 1), 6) != "vorbis") return 0;
  const uint32_t version = p[7] | (p[8] << 8) | (p[9] << 16) | (static_cast<uint32_t>(p[10]) << 24);
  const int channels = p[11];
  const uint32_t rate = p[12] | (p[13] << 8) | (p[14] << 16) | (static_cast<uint32_t>(p[15]) << 24);
  return version == 0 && channels > 0 ? rate : 0;
}

// A recording made at a sample rate recordings are made at; the reason otherwise.
bool ogg_vorbis(const fs::path& file, std::string* why) {
  *why = "is not an OGG Vorbis recording";
  std::ifstream in(file, std::ios::binary);
  const uint32_t rate = ogg_vorbis_rate(in);
  if (rate == 0) return false;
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

// The files whose reading makes a song what it is (see read_song_folder): a change to any of them,
// or one more or one fewer, means the folder is read again.
bool used_file(const std::string& lower_name) {
  return lower_name == "song.ini" || lower_name == "notes.mid" || lower_name == "notes.chart" ||
         lower_name == "label.png" || lower_name == "album.png" ||
         (lower_name.size() >= 4 && lower_name.compare(lower_name.size() - 4, 4, ".ogg") == 0);
}

int64_t mtime_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A song folder the cache holds, as it was listed: its own time (which any file added, removed or
// renamed in it moves on) and its used files.
struct KnownFolder {
  int64_t dir_mtime_ns;
  const std::vector<FileStamp>* stamps;
};
using Known = std::function<std::optional<KnownFolder>(const std::string& folder)>;

// A subfolder's path as text, as fs::path's operator/ makes it (without building a path).
std::string join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

// A folder's files by their names in lower case, and its subfolders. Links are left out: what they
// point at is no part of the folder, and a link back up cannot loop the search. Read with the
// system's own calls, which know each entry's type without looking it up.
using FolderFiles = std::map<std::string, std::string>;  // lower case -> as spelled
struct Listing {
  FolderFiles files;
  // Names, and for a song folder the cache holds that has not changed since (found without being
  // listed itself) what the cache knows of it.
  std::vector<std::pair<std::string, std::optional<KnownFolder>>> subdirs;
  // Size and time of every used file, in name order; nullopt when one could not be looked at (or
  // there are too many to keep), which leaves the folder uncached. Taken only when asked for.
  std::optional<std::vector<FileStamp>> stamps;
  int64_t dir_mtime_ns = 0;
};

// The stamp of a used file at `name` under the open folder fd.
bool stamp_at(int fd, const std::string& name, FileStamp& out) {
  struct stat st {};
  if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  out.size = static_cast<uint64_t>(st.st_size);
  out.mtime_ns = mtime_ns(st);
  return true;
}

// Whether the subfolder `name` of the open folder fd is still as the cache knows it: its own time
// and every used file's size and time the same.
bool unchanged(int fd, const std::string& name, const KnownFolder& k) {
  struct stat st {};
  if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      mtime_ns(st) != k.dir_mtime_ns)
    return false;
  FileStamp now;
  for (const FileStamp& was : *k.stamps) {
    if (!stamp_at(fd, name + "/" + was.name, now) || now.size != was.size ||
        now.mtime_ns != was.mtime_ns)
      return false;
  }
  return true;
}

// from_disk: whether looks at files have been found to wait for the disk in this scan (then the
// known song folders are looked at side by side from the start); set once they are.
Listing list_folder(const fs::path& folder, const std::function<bool(const FolderFiles&)>& stamp,
                    const Known& known = {}, bool* from_disk = nullptr) {
  Listing out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  const int fd = ::dirfd(dir);
  if (struct stat st{}; ::fstat(fd, &st) == 0) out.dir_mtime_ns = mtime_ns(st);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      out.subdirs.emplace_back(name, known ? known(join(folder.native(), name)) : std::nullopt);
    } else if (type == DT_REG) {
      out.files.emplace(lower(name), name);
    }
  }
  // Which of the song folders the cache knows are unchanged. One after the other while the answers
  // come from memory; side by side once they come from the disk (a cold start), where each look
  // waits for a small read and a disk answers several at once.
  std::vector<size_t> candidates;
  for (size_t i = 0; i < out.subdirs.size(); ++i) {
    if (out.subdirs[i].second) candidates.push_back(i);
  }
  const auto verify = [&](size_t c) {
    auto& [name, k] = out.subdirs[candidates[c]];
    if (!unchanged(fd, name, *k)) k.reset();
  };
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t c; (c = next.fetch_add(1)) < candidates.size();) verify(c);
  };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)from_disk;
  work();
#else
  constexpr size_t kProbe = 4;
  // A look from memory takes a few microseconds, one from the disk tens of them or more.
  constexpr auto kSlow = std::chrono::microseconds(20);
  bool slow = from_disk && *from_disk;
  if (!slow) {
    const auto began = std::chrono::steady_clock::now();
    while (next.load() < std::min(kProbe, candidates.size())) verify(next.fetch_add(1));
    slow = next.load() > 0 &&
           std::chrono::steady_clock::now() - began > kSlow * static_cast<int>(next.load());
    if (slow && from_disk) *from_disk = true;
  }
  const size_t left = candidates.size() - next.load();
  std::vector<std::thread> pool;
  if (slow) {
    const size_t threads =
        std::min<size_t>({8, std::max(1u, std::thread::hardware_concurrency()), left / 4 + 1});
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  }
  work();
  for (std::thread& t : pool) t.join();
#endif
  if (stamp && stamp(out.files)) {
    std::vector<FileStamp> stamps;
    bool ok = true;
    for (const auto& [lower_name, name] : out.files) {
      if (!used_file(lower_name)) continue;
      FileStamp st{name, 0, 0};
      if (stamps.size() == kMaxStampsPerFolder || !stamp_at(fd, name, st)) {
        ok = false;
        break;
      }
      stamps.push_back(std::move(st));
    }
    if (ok) out.stamps = std::move(stamps);
  }
  ::closedir(dir);
  return out;
}

FolderFiles files_of(const fs::path& folder) {
  return list_folder(folder, {}).files;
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
    } else if (key == "preview_start_time" && !value.empty()) {
      // Only the preview's start: a value that makes no sense leaves the song as it was.
      const std::string v(value);
      char* end = nullptr;
      const double ms = std::strtod(v.c_str(), &end);
      if (end != v.c_str() + v.size() || !std::isfinite(ms) || ms < 0 ||
          ms > kMaxChartSeconds * 1000) {
        song.warnings.push_back("song.ini: preview_start_time '" + clean_text(v) +
                                "' is no time in the song; the preview starts a third in");
      } else {
        song.preview_start_s = ms / 1000;
      }
    }
  }
  return true;
}

namespace {

SongInfo read_song_folder(const fs::path& folder, const FolderFiles& files) {
  SongInfo song;
  song.folder = folder;
  song.name = clean_text(folder.filename().string());
  auto file = [&](const char* name) {
    const auto it = files.find(name);
    return it == files.end() ? fs::path() : folder / it->second;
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
      const std::vector<LaneNote> part = fold_part(
          chart->parts[static_cast<size_t>(d)], chart->offset_seconds + song.delay_ms / 1000.0, v);
      song.notes[static_cast<size_t>(d)] = static_cast<int>(part.size());
      if (!part.empty()) {
        const double span = std::max(1.0, part.back().seconds - part.front().seconds);
        song.nps[static_cast<size_t>(d)] = static_cast<double>(part.size()) / span;
      }
    }
    if (!song.easiest()) refuse("no notes after the start of the recordings");
  }

  // Recordings: guitar.ogg leads; every other one (a preview excepted) is the backing.
  for (const auto& [name, spelled] : files) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ogg") != 0) continue;
    const fs::path path = folder / spelled;
    if (name == "preview.ogg") {
      if (std::string why; ogg_vorbis(path, &why)) {
        song.preview = path;
      } else {
        song.warnings.push_back(printable(path.filename().string()) + " " + why +
                                "; the preview plays the backing");
      }
      continue;
    }
    if (std::string why; !ogg_vorbis(path, &why)) {
      refuse(printable(path.filename().string()) + " " + why);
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
  // The play lasts as long as its longest backing recording.
  for (const fs::path& b : song.backing) song.length_s = std::max(song.length_s, ogg_seconds(b));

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

// The song folders under the roots, each with its files, in the order of the search.
struct Found {
  fs::path folder;
  FolderFiles files;  // empty for a folder the cache knows
  std::optional<std::vector<FileStamp>> stamps;
  int64_t dir_mtime_ns = 0;
  bool known = false;  // the cache knows it as it is: taken from there without a listing
};
struct Search {
  std::vector<Found> found;
  bool folders_bound = false;  // more folders than allowed
  bool songs_bound = false;    // more song folders than allowed
};

bool song_folder(const FolderFiles& files) {
  for (const char* name : {"notes.mid", "notes.chart", "song.ini"}) {
    if (files.count(name)) return true;
  }
  return false;
}

Search search(const std::vector<fs::path>& roots, size_t max_folders, size_t max_songs,
              const Known& known, bool side_by_side) {
  Search out;
  size_t searched = 0;
  bool from_disk = side_by_side;
  struct Item {
    fs::path dir;
    int depth;
    std::optional<KnownFolder> known;
  };
  std::vector<Item> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, 0, {}});
  while (!stack.empty()) {
    if (searched == max_folders) {
      out.folders_bound = true;
      break;
    }
    Item item = std::move(stack.back());
    stack.pop_back();
    ++searched;
    if (item.known) {
      if (out.found.size() == max_songs) {
        out.songs_bound = true;
        break;
      }
      out.found.push_back(
          {std::move(item.dir), {}, *item.known->stamps, item.known->dir_mtime_ns, true});
      continue;
    }
    Listing l = list_folder(item.dir, song_folder, known, &from_disk);
    if (song_folder(l.files)) {
      if (out.found.size() == max_songs) {
        out.songs_bound = true;
        break;
      }
      // Its subfolders are its business.
      out.found.push_back(
          {std::move(item.dir), std::move(l.files), std::move(l.stamps), l.dir_mtime_ns, false});
      continue;
    }
    if (item.depth >= kMaxSearchDepth) continue;
    std::sort(l.subdirs.begin(), l.subdirs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string dir = item.dir.native();
    for (auto it = l.subdirs.rbegin(); it != l.subdirs.rend(); ++it)
      stack.push_back({fs::path(join(dir, it->first)), item.depth + 1, it->second});
  }
  return out;
}

}  // namespace

SongInfo read_song_folder(const fs::path& folder) {
  return read_song_folder(folder, files_of(folder));
}

std::vector<LaneNote> load_folded_part(const SongInfo& song, Difficulty d, std::string* why) {
  std::optional<SongChart> chart = read_chart_file(song.chart, nullptr, why);
  if (!chart) return {};
  return fold_part(chart->parts[static_cast<size_t>(d)],
                   chart->offset_seconds + song.delay_ms / 1000.0, imported_velocidad(d));
}

double ogg_seconds(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const uint32_t rate = ogg_vorbis_rate(in);
  if (rate == 0) return 0;
  // The last page's granule position counts the samples of the whole stream.
  constexpr std::streamoff kTail = 64 << 10;
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0) return 0;
  const std::streamoff from = std::max<std::streamoff>(0, size - kTail);
  std::string tail(static_cast<size_t>(size - from), '\0');
  in.seekg(from);
  if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return 0;
  for (size_t at = tail.rfind("OggS"); at != std::string::npos && at + 14 <= tail.size();
       at = at == 0 ? std::string::npos : tail.rfind("OggS", at - 1)) {
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i)
      granule = granule << 8 | static_cast<unsigned char>(tail[at + 6 + i]);
    if (tail[at + 4] != 0 || granule == ~0ULL) continue;  // not a page, or one that ends no packet
    const double seconds = static_cast<double>(granule) / rate;
    return seconds <= kMaxChartSeconds * 24 ? seconds : 0;
  }
  return 0;
}

int rating_for_nps(double nps) {
  // Folded to three lanes, the parts of the Debian packs' songs run from 1.6 notes a second (a
  // slow song's hard part) to 5.2 (a fast one's expert part); faster charts go beyond.
  constexpr double kSteps[] = {2.0, 3.0, 4.0, 5.5};
  if (nps <= 0) return 0;
  int r = 1;
  for (double step : kSteps) r += nps > step ? 1 : 0;
  return r;
}

int SongInfo::rating(Difficulty d) const {
  return has(d) ? rating_for_nps(nps[static_cast<size_t>(d)]) : 0;
}

std::string printable(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  auto hex = [&](unsigned char c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  };
  for (size_t i = 0; i < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (c == '\n' || c == '\t' || c == '\r') {
      out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      hex(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence, shortest form, no surrogates, at most U+10FFFF; else its lead byte
    // alone is escaped and the next byte looked at afresh.
    const int len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + static_cast<size_t>(len) <= t.size();
    uint32_t cp = len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07;
    for (int k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(t[i + static_cast<size_t>(k)]);
      ok = (cc >> 6) == 2;
      cp = cp << 6 | (cc & 0x3f);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kLeast[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
    if (!ok) {
      hex(c);
      ++i;
      continue;
    }
    out.append(t.substr(i, static_cast<size_t>(len)));
    i += static_cast<size_t>(len);
  }
  return out;
}

SongLibrary::ScanResult SongLibrary::scan(const std::vector<fs::path>& roots,
                                          const ScanOptions& options) {
  ScanResult result;
  notices_.clear();
  ++generation_;
  SongCache cache;
  bool changed = false;
  if (!options.cache_file.empty()) {
    std::string why;
    cache.load(options.cache_file, &why);
    if (!why.empty()) {
      notices_.push_back("the song cache " + printable(options.cache_file.string()) + " is " +
                         "damaged (" + why + "): every song folder is read again");
      changed = true;
    }
  }
  const int64_t scan_began_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
  // A time is trusted to show a change only when it is older than the cache's scan by more than
  // the coarsest file-time step there is (FAT's two seconds; the browser's storage keeps whole
  // seconds): a file added or rewritten to the same size in the same step as that scan would leave
  // its folder's or its own time as it was. Such a folder is listed (or read) again; once old
  // enough, it has the cache written again with this scan's time, which trusts it from then on.
  const int64_t step = options.time_step_ns;
  bool trust_later = false;
  const Known known = [&](const std::string& folder) -> std::optional<KnownFolder> {
    const SongCache::Entry* e = cache.peek(folder);
    if (!e) return std::nullopt;
    if (e->dir_mtime_ns >= cache.scanned_ns() - step) {
      trust_later = trust_later || e->dir_mtime_ns < scan_began_ns - step;
      return std::nullopt;
    }
    return KnownFolder{e->dir_mtime_ns, &e->stamps};
  };
  Search found = search(roots, options.max_folders, options.max_songs, known, options.side_by_side);
  if (found.folders_bound) {
    notices_.push_back("more than " + std::to_string(options.max_folders) +
                       " folders under the song folders: the rest are not searched");
  }
  if (found.songs_bound) {
    notices_.push_back("more than " + std::to_string(options.max_songs) +
                       " song folders: those past the first " + std::to_string(options.max_songs) +
                       " are left out");
  }

  songs_.clear();
  songs_.reserve(found.found.size());
  for (Found& f : found.found) {
    std::optional<SongInfo> cached =
        f.stamps ? cache.take(f.folder, *f.stamps, cache.scanned_ns() - step) : std::nullopt;
    if (cached) {
      songs_.push_back(std::move(*cached));
      continue;
    }
    if (f.known) {  // cannot be, as the cache's entry was there a moment ago; read it then
      Listing l = list_folder(f.folder, song_folder);
      f.files = std::move(l.files);
      f.stamps = std::move(l.stamps);
      f.dir_mtime_ns = l.dir_mtime_ns;
    }
    songs_.push_back(read_song_folder(f.folder, f.files));
    ++result.folders_read;
    changed = true;
    if (options.progress) options.progress(result.folders_read, found.found.size());
  }
  // Entries left over are of folders gone since: they leave the cache too.
  changed = changed || cache.size() > 0 || trust_later;
  if (!options.cache_file.empty() && changed) {
    std::vector<SongCache::Ref> entries;
    entries.reserve(songs_.size());
    for (size_t i = 0; i < songs_.size(); ++i) {
      const Found& f = found.found[i];
      if (f.stamps) entries.push_back({&*f.stamps, f.dir_mtime_ns, &songs_[i]});
    }
    std::string why;
    if (SongCache::save(options.cache_file, scan_began_ns, entries, &why)) {
      result.cache_written = true;
    } else {
      notices_.push_back("the song cache " + printable(options.cache_file.string()) +
                         " cannot be kept: " + why);
    }
  }

  // Sorting on keys made once: a comparison that lowered its strings would make thousands of
  // copies.
  struct Key {
    std::string name, artist;
  };
  std::vector<Key> keys(songs_.size());
  for (size_t i = 0; i < songs_.size(); ++i)
    keys[i] = {lower(songs_[i].name), lower(songs_[i].artist)};
  std::vector<size_t> order(songs_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (keys[a].name != keys[b].name) return keys[a].name < keys[b].name;
    if (keys[a].artist != keys[b].artist) return keys[a].artist < keys[b].artist;
    return songs_[a].folder < songs_[b].folder;
  });
  std::vector<SongInfo> sorted;
  sorted.reserve(songs_.size());
  for (size_t i : order) sorted.push_back(std::move(songs_[i]));
  songs_ = std::move(sorted);
  keep_one_copy();
  return result;
}

void SongLibrary::keep_one_copy() {
  // Of the folders of one chart, the first playable one stands for all (a broken copy listed
  // first must not hide a good one); the first one when none can be played.
  std::unordered_map<std::string, size_t> chosen;
  for (size_t i = 0; i < songs_.size(); ++i) {
    if (songs_[i].id.empty()) continue;
    const auto [it, added] = chosen.emplace(songs_[i].id, i);
    if (!added && !songs_[it->second].playable && songs_[i].playable) it->second = i;
  }
  if (chosen.size() == songs_.size()) return;  // no chart twice
  std::vector<bool> keep(songs_.size(), true);
  for (size_t i = 0; i < songs_.size(); ++i) {
    const SongInfo& s = songs_[i];
    if (s.id.empty()) continue;
    const size_t c = chosen.at(s.id);
    if (c == i) continue;
    keep[i] = false;
    notices_.push_back(printable(s.folder.string()) + ": the same chart as " +
                       printable(songs_[c].folder.string()) + ", which is listed in its place");
  }
  std::vector<SongInfo> kept;
  kept.reserve(songs_.size());
  for (size_t i = 0; i < songs_.size(); ++i) {
    if (keep[i]) kept.push_back(std::move(songs_[i]));
  }
  songs_ = std::move(kept);
}

const SongInfo& SongLibrary::add_folder(const fs::path& folder) {
  ++generation_;
  std::error_code ec;
  const fs::path want = fs::weakly_canonical(folder, ec);
  for (const SongInfo& s : songs_) {
    if (fs::weakly_canonical(s.folder, ec) == want) return s;
  }
  SongInfo song = read_song_folder(folder);
  for (SongInfo& s : songs_) {
    if (song.id.empty() || s.id != song.id) continue;
    // One copy of a chart is listed: the playable one.
    if (s.playable || !song.playable) return s;
    s = std::move(song);
    return s;
  }
  songs_.push_back(std::move(song));
  return songs_.back();
}

const SongInfo* SongLibrary::find(std::string_view ref) const {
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

void report_song_problems(const SongLibrary& songs) {
  for (const SongInfo& s : songs.songs()) {
    const std::string folder = printable(s.folder.string());
    if (!s.playable)
      std::fprintf(stderr, "trifret: %s: not playable: %s\n", folder.c_str(),
                   printable(s.reason).c_str());
    for (const std::string& w : s.warnings)
      std::fprintf(stderr, "trifret: %s: %s\n", folder.c_str(), printable(w).c_str());
  }
  // Notices are made of printable parts already.
  for (const std::string& n : songs.notices()) std::fprintf(stderr, "trifret: %s\n", n.c_str());
}

}  // namespace tf
