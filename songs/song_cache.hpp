// The song cache: what was read of each song folder, kept in one file of the platform's cache
// folder so that a start reads only the folders whose files changed. A folder's entry holds the
// size and modification time of every file its reading used (and of those present that it could
// have used), so an entry is taken only while the folder still holds exactly those files, each of
// the same size and time; any other folder is read again.
//
// The file is ours but lives on the player's device, so it is read as untrusted: a magic, a format
// version, a checksum over the rest and bounds on every count and length. A file that fails any of
// them is a damaged cache, dropped whole (and then written anew).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "songs/library.hpp"

namespace tf {

struct FileStamp {
  std::string name;  // the file's name in the folder, as it is spelled there
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// Bounds on the cache file.
inline constexpr size_t kMaxSongCacheBytes = 64u << 20;
inline constexpr size_t kMaxStampsPerFolder = 256;  // a folder with more is always read
inline constexpr size_t kMaxCachedText = 64u << 10;

class SongCache {
 public:
  struct Entry {
    std::vector<FileStamp> stamps;
    SongInfo song;
  };

  // Reads the cache file. A missing file is an empty cache; a damaged one is an empty cache too,
  // with the reason in *why.
  void load(const std::filesystem::path& file, std::string* why);
  // Writes it whole (a temporary file renamed over the old one); false with a reason.
  bool save(const std::filesystem::path& file, std::string* why) const;

  // The entry of a folder whose files are stamped so now; nullptr when it is absent or stale.
  const SongInfo* find(const std::filesystem::path& folder,
                       const std::vector<FileStamp>& stamps) const;
  void put(std::vector<FileStamp> stamps, SongInfo song);
  size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

  // The file's bytes for the given entries, and the entries back from bytes (nullopt with a
  // reason when they are damaged).
  static std::string encode(const std::vector<const Entry*>& entries);
  static std::optional<std::vector<Entry>> decode(std::string_view bytes, std::string* why);

 private:
  std::unordered_map<std::string, Entry> entries_;  // by folder
};

}  // namespace tf
