#include "songs/song_cache.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

namespace tf {

namespace fs = std::filesystem;

namespace {

// Raised whenever what the cache holds changes meaning (a new field, another way of reading a
// song): an older file is then dropped as if damaged.
constexpr uint32_t kVersion = 2;
constexpr char kMagic[8] = {'T', 'F', 'S', 'O', 'N', 'G', 'S', '\n'};
constexpr size_t kHeaderBytes = sizeof kMagic + 4 + 8 + 8 + 8;
constexpr uint32_t kMaxWarnings = 16;

class Writer {
 public:
  void u32(uint32_t v) { raw(&v, 4); }
  void u64(uint64_t v) { raw(&v, 8); }
  void f64(double v) { raw(&v, 8); }
  void str(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    out.append(s);
  }
  std::string out;

 private:
  // Little-endian hosts only write it (every platform the game builds for); a file moved to
  // another kind would fail its checksum's reading and be rebuilt.
  void raw(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool u32(uint32_t& v) { return raw(&v, 4); }
  bool u64(uint64_t& v) { return raw(&v, 8); }
  bool i64(int64_t& v) { return raw(&v, 8); }
  bool f64(double& v) { return raw(&v, 8) && std::isfinite(v); }
  bool i32(int& v, int lo, int hi) {
    uint32_t u = 0;
    if (!u32(u)) return false;
    v = static_cast<int>(static_cast<int32_t>(u));
    return v >= lo && v <= hi;
  }
  bool str(std::string& s) {
    uint32_t n = 0;
    if (!u32(n) || n > kMaxCachedText || n > in_.size()) return false;
    s.assign(in_.substr(0, n));
    in_.remove_prefix(n);
    return true;
  }
  bool done() const { return in_.empty(); }

 private:
  bool raw(void* p, size_t n) {
    if (in_.size() < n) return false;
    std::memcpy(p, in_.data(), n);
    in_.remove_prefix(n);
    return true;
  }
  std::string_view in_;
};

// A name a song folder's file can have: no folder part, so a cache cannot send a read elsewhere.
bool plain_name(std::string_view n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\0') == std::string_view::npos;
}

std::string name_of(const fs::path& p) {
  return p.empty() ? std::string() : p.filename().string();
}

void put_song(Writer& w, const SongInfo& s) {
  w.str(s.id);
  w.str(s.name);
  w.str(s.artist);
  w.f64(s.delay_ms);
  w.str(name_of(s.chart));
  w.str(name_of(s.lead));
  w.u32(static_cast<uint32_t>(s.backing.size()));
  for (const fs::path& b : s.backing) w.str(name_of(b));
  w.str(name_of(s.label));
  w.u32(static_cast<uint32_t>(s.label_w));
  w.u32(static_cast<uint32_t>(s.label_h));
  for (int n : s.notes) w.u32(static_cast<uint32_t>(n));
  for (double n : s.nps) w.f64(n);
  w.f64(s.length_s);
  w.str(name_of(s.preview));
  w.f64(s.preview_start_s);
  w.u32(s.playable ? 1 : 0);
  w.str(s.reason);
  w.u32(static_cast<uint32_t>(s.warnings.size()));
  for (const std::string& x : s.warnings) w.str(x);
}

bool get_song(Reader& r, const fs::path& folder, const std::vector<FileStamp>& stamps,
              SongInfo& s) {
  // Every file the entry names is one of the stamped files of its folder (whose names are plain).
  const auto file = [&](fs::path& out) {
    std::string n;
    if (!r.str(n)) return false;
    if (n.empty()) return true;
    for (const FileStamp& st : stamps) {
      if (st.name == n) {
        out = folder / n;
        return true;
      }
    }
    return false;
  };
  s.folder = folder;
  uint32_t backing = 0, playable = 0, warnings = 0;
  if (!r.str(s.id) || !r.str(s.name) || !r.str(s.artist) || !r.f64(s.delay_ms) || !file(s.chart) ||
      !file(s.lead) || !r.u32(backing) || backing > kMaxBackingRecordings)
    return false;
  s.backing.resize(backing);
  for (fs::path& b : s.backing) {
    if (!file(b) || b.empty()) return false;
  }
  if (!file(s.label) || !r.i32(s.label_w, 0, kMaxLabelSide) || !r.i32(s.label_h, 0, kMaxLabelSide))
    return false;
  for (int& n : s.notes) {
    if (!r.i32(n, 0, static_cast<int>(kMaxNotesPerPart))) return false;
  }
  for (double& n : s.nps) {
    if (!r.f64(n) || n < 0) return false;
  }
  if (!r.f64(s.length_s) || s.length_s < 0 || !file(s.preview) || !r.f64(s.preview_start_s) ||
      !r.u32(playable) || playable > 1 || !r.str(s.reason) || !r.u32(warnings) ||
      warnings > kMaxWarnings)
    return false;
  s.playable = playable == 1;
  s.warnings.resize(warnings);
  for (std::string& x : s.warnings) {
    if (!r.str(x)) return false;
  }
  return true;
}

}  // namespace

std::string SongCache::encode(int64_t scanned_ns, const std::vector<Ref>& entries) {
  Writer body;
  body.u32(static_cast<uint32_t>(entries.size()));
  for (const Ref& e : entries) {
    body.str(e.song->folder.string());
    body.u64(static_cast<uint64_t>(e.dir_mtime_ns));
    body.u32(static_cast<uint32_t>(e.stamps->size()));
    for (const FileStamp& st : *e.stamps) {
      body.str(st.name);
      body.u64(st.size);
      body.u64(static_cast<uint64_t>(st.mtime_ns));
    }
    put_song(body, *e.song);
  }
  Writer head;
  head.out.append(kMagic, sizeof kMagic);
  head.u32(kVersion);
  head.u64(static_cast<uint64_t>(scanned_ns));
  head.u64(body.out.size());
  head.u64(chart_hash(body.out));
  return head.out + body.out;
}

std::optional<SongCache::Contents> SongCache::decode(std::string_view bytes, std::string* why) {
  const auto fail = [&](const char* what) {
    if (why) *why = what;
    return std::nullopt;
  };
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return fail("not a song cache");
  Reader head(bytes.substr(sizeof kMagic, kHeaderBytes - sizeof kMagic));
  uint32_t version = 0;
  uint64_t scanned = 0, size = 0, sum = 0;
  head.u32(version);
  head.u64(scanned);
  head.u64(size);
  head.u64(sum);
  if (version != kVersion) return fail("a song cache of another version");
  const std::string_view body = bytes.substr(kHeaderBytes);
  if (size != body.size()) return fail("cut short");
  if (sum != chart_hash(body)) return fail("its checksum does not match");

  Reader r(body);
  uint32_t count = 0;
  if (!r.u32(count) || count > kMaxFoldersSearched) return fail("too many entries");
  Contents out;
  out.scanned_ns = static_cast<int64_t>(scanned);
  out.entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    std::string folder;
    uint32_t stamps = 0;
    if (!r.str(folder) || folder.empty() || !r.i64(e.dir_mtime_ns) || !r.u32(stamps) ||
        stamps > kMaxStampsPerFolder)
      return fail("a damaged entry");
    e.stamps.resize(stamps);
    for (FileStamp& st : e.stamps) {
      uint64_t mtime = 0;
      if (!r.str(st.name) || !plain_name(st.name) || !r.u64(st.size) || !r.u64(mtime))
        return fail("a damaged entry");
      st.mtime_ns = static_cast<int64_t>(mtime);
    }
    if (!get_song(r, folder, e.stamps, e.song)) return fail("a damaged entry");
    out.entries.push_back(std::move(e));
  }
  if (!r.done()) return fail("bytes after the last entry");
  return out;
}

void SongCache::load(const fs::path& file, std::string* why) {
  entries_.clear();
  scanned_ns_ = 0;
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxSongCacheBytes) {
    if (why) *why = ec ? "it cannot be read" : "larger than 64 MiB";
    return;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  std::ifstream in(file, std::ios::binary);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    if (why) *why = "it cannot be read";
    return;
  }
  auto contents = decode(bytes, why);
  if (!contents) return;
  scanned_ns_ = contents->scanned_ns;
  for (Entry& e : contents->entries) {
    std::string key = e.song.folder.string();
    entries_.insert_or_assign(std::move(key), std::move(e));
  }
}

bool SongCache::save(const fs::path& file, int64_t scanned_ns, const std::vector<Ref>& entries,
                     std::string* why) {
  const std::string bytes = encode(scanned_ns, entries);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const fs::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      if (why) *why = "it cannot be written";
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    if (why) *why = "it cannot be written (" + ec.message() + ")";
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

const SongCache::Entry* SongCache::peek(const std::string& folder) const {
  const auto it = entries_.find(folder);
  return it == entries_.end() ? nullptr : &it->second;
}

std::optional<SongInfo> SongCache::take(const fs::path& folder,
                                        const std::vector<FileStamp>& stamps,
                                        int64_t trusted_before_ns) {
  const auto it = entries_.find(folder.string());
  if (it == entries_.end() || it->second.stamps != stamps) return std::nullopt;
  for (const FileStamp& st : stamps) {
    if (st.mtime_ns >= trusted_before_ns) return std::nullopt;
  }
  std::optional<SongInfo> out(std::move(it->second.song));
  entries_.erase(it);
  return out;
}

}  // namespace tf
