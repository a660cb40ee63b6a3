// The song cache: what was read of each song folder, kept in one file of the platform's cache
// folder so that a start reads only the folders whose files changed. A folder's entry holds the
// size and modification time of every file its reading used (and of those present that it could
// have used), so an entry is taken only while the folder still holds exactly those files, each of
// the same size and time; any other folder is read again. It also holds the folder's own time,
// which moves on whenever a file is added to it, removed or renamed: a folder whose time is as it
// was need not be listed again, only its files' sizes and times looked at. Times are trusted only
// when older than the scan that wrote them down by a file system's coarsest time step: a file
// rewritten to the same size within the same step would otherwise pass for the old one.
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
    int64_t dir_mtime_ns = 0;  // the folder's own time when it was listed
    SongInfo song;
  };
  // What a file is written from: an entry's parts where they are kept.
  struct Ref {
    const std::vector<FileStamp>* stamps;
    int64_t dir_mtime_ns;
    const SongInfo* song;
  };

  // Reads the cache file. A missing file is an empty cache; a damaged one is an empty cache too,
  // with the reason in *why.
  void load(const std::filesystem::path& file, std::string* why);
  // Writes the entries as the cache file of a scan that began at scanned_ns (wall clock), whole
  // (a temporary file renamed over the old one); false with a reason.
  static bool save(const std::filesystem::path& file, int64_t scanned_ns,
                   const std::vector<Ref>& entries, std::string* why);

  // Takes out the entry of a folder whose files are stamped so now, every one of them changed last
  // before trusted_before_ns; nullopt when it is absent, stale, or too new to tell.
  std::optional<SongInfo> take(const std::filesystem::path& folder,
                               const std::vector<FileStamp>& stamps, int64_t trusted_before_ns);
  // A folder's entry as it stands, whether or not its files are as stamped.
  const Entry* peek(const std::string& folder) const;
  // Entries not taken (yet).
  size_t size() const { return entries_.size(); }
  // When the scan that wrote the file began.
  int64_t scanned_ns() const { return scanned_ns_; }

  // The file's bytes for the given entries, and the entries back from bytes (nullopt with a
  // reason when they are damaged).
  static std::string encode(int64_t scanned_ns, const std::vector<Ref>& entries);
  struct Contents {
    int64_t scanned_ns = 0;
    std::vector<Entry> entries;
  };
  static std::optional<Contents> decode(std::string_view bytes, std::string* why);

 private:
  std::unordered_map<std::string, Entry> entries_;  // by folder
  int64_t scanned_ns_ = 0;
};

}  // namespace tf
