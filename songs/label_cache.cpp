#include "songs/label_cache.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace tf {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'T', 'F', 'T', 'H', 'U', 'M', 'B', '1'};
constexpr size_t kHeader = sizeof kMagic + 4 + 4 + 8 + 8 + 8;

void put(std::string& out, const void* p, size_t n) {
  out.append(static_cast<const char*>(p), n);
}
template <typename T>
T get(std::string_view in, size_t at) {
  T v;
  std::memcpy(&v, in.data() + at, sizeof v);
  return v;
}

fs::path thumb_file(const fs::path& dir, const std::string& id) {
  return dir / "labels" / (id + ".thumb");
}

}  // namespace

void LabelCache::attach(Renderer& renderer, fs::path cache_dir, std::function<void()> written) {
  renderer_ = &renderer;
  dir_ = std::move(cache_dir);
  written_ = std::move(written);
}

std::string LabelCache::encode(const Pixels& p, uint64_t label_size, int64_t label_mtime_ns) {
  std::string out;
  out.reserve(kHeader + p.rgba.size());
  put(out, kMagic, sizeof kMagic);
  const auto w = static_cast<uint32_t>(p.w), h = static_cast<uint32_t>(p.h);
  put(out, &w, 4);
  put(out, &h, 4);
  put(out, &label_size, 8);
  put(out, &label_mtime_ns, 8);
  const uint64_t sum =
      chart_hash(std::string_view(reinterpret_cast<const char*>(p.rgba.data()), p.rgba.size()));
  put(out, &sum, 8);
  put(out, p.rgba.data(), p.rgba.size());
  return out;
}

bool LabelCache::decode(std::string_view in, uint64_t label_size, int64_t label_mtime_ns,
                        Pixels& out) {
  if (in.size() < kHeader || std::memcmp(in.data(), kMagic, sizeof kMagic) != 0) return false;
  const auto w = get<uint32_t>(in, 8), h = get<uint32_t>(in, 12);
  if (w == 0 || h == 0 || w > kThumbW || h > kThumbH) return false;
  if (get<uint64_t>(in, 16) != label_size || get<int64_t>(in, 24) != label_mtime_ns) return false;
  const std::string_view pixels = in.substr(kHeader);
  if (pixels.size() != static_cast<size_t>(w) * h * 4 ||
      get<uint64_t>(in, 32) != chart_hash(pixels))
    return false;
  out.w = static_cast<int>(w);
  out.h = static_cast<int>(h);
  out.rgba.assign(pixels.begin(), pixels.end());
  return true;
}

bool LabelCache::load(const SongInfo& song, Image& out) {
  struct stat st {};
  if (::stat(song.label.c_str(), &st) != 0) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  Pixels p;
  bool have = false;
  const fs::path file = dir_.empty() ? fs::path() : thumb_file(dir_, song.id);
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes;
    constexpr size_t kMaxFile = kHeader + size_t{kThumbW} * kThumbH * 4;
    bytes.resize(kMaxFile + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    have = decode(bytes, size, mtime, p);
  }
  if (!have) {
    std::string why;
    if (!renderer_->decode_png_fit(song.label.string(), kThumbW, kThumbH, p, &why)) {
      std::fprintf(stderr, "trifret: %s: %s; a cover is drawn instead\n",
                   printable(song.label.string()).c_str(), printable(why).c_str());
      return false;
    }
    ++decoded_;
    if (!file.empty()) {
      // Written whole under another name and renamed, so a thumbnail file is never half there.
      std::error_code ec;
      fs::create_directories(file.parent_path(), ec);
      const fs::path tmp = file.string() + ".tmp";
      const std::string bytes = encode(p, size, mtime);
      bool ok = false;
      {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ok = static_cast<bool>(o.flush());
      }
      if (ok) fs::rename(tmp, file, ec);
      if (!ok || ec) {
        fs::remove(tmp, ec);  // only the next run decodes it again
      } else if (written_) {
        written_();
      }
    }
  }
  out.name = "label:" + song.id;
  out.w = p.w;
  out.h = p.h;
  renderer_->set_image(out.name, p);
  return true;
}

LabelCache::Image LabelCache::image(const SongInfo& song) {
  if (song.label.empty() || song.id.empty() || !renderer_ || failed_.count(song.id)) return {};
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->id != song.id) continue;
    kept_.splice(kept_.begin(), kept_, it);
    return it->image;
  }
  Image img;
  if (!load(song, img)) {
    failed_.insert(song.id);
    return {};
  }
  kept_.push_front({song.id, img});
  while (kept_.size() > kTexturesKept) {
    renderer_->forget_image(kept_.back().image.name);
    kept_.pop_back();
  }
  return img;
}

void LabelCache::prune(const SongLibrary& songs) {
  if (dir_.empty()) return;
  std::unordered_set<std::string> ids;
  for (const SongInfo& s : songs.songs()) ids.insert(s.id + ".thumb");
  std::error_code ec;
  for (fs::directory_iterator it(dir_ / "labels", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!ids.count(name)) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
}

}  // namespace tf
