// Imported songs: the song folders of the open guitar-game community, found at any depth under
// the folders the game is given (songs/ in the save folder, --songs DIR, the browser's picked
// songs), each read into one SongInfo: its id, names, recordings, label and the folded note count
// of each difficulty, or the reason it cannot be played.
//
// A song folder holds notes.mid or notes.chart, usually song.ini ([song] name, artist, delay in
// milliseconds; other keys are kept in the file and ignored), guitar.ogg (the lead), song.ogg and
// sometimes other recordings (the backing, played together), and sometimes label.png or album.png.
// File names are matched without regard to case.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "songs/fold.hpp"
#include "songs/imported_chart.hpp"

namespace tf {

struct SongInfo {
  // "song-" and 16 hex digits of a hash of the chart file: the same wherever the folder is moved,
  // and never a song number or "tutorial". Empty when the chart cannot be read at all.
  std::string id;
  std::filesystem::path folder;
  std::string name, artist;  // UTF-8
  double delay_ms = 0;
  std::filesystem::path chart;                 // notes.mid or notes.chart
  std::filesystem::path lead;                  // guitar.ogg, or empty
  std::vector<std::filesystem::path> backing;  // the other recordings, played together
  std::filesystem::path label;                 // label.png or album.png, or empty
  int label_w = 0, label_h = 0;                // its size in pixels
  std::array<int, kDifficulties> notes{};      // folded notes per difficulty; 0 where it has none
  // Folded notes per second from a part's first note to its last (at least a second).
  std::array<double, kDifficulties> nps{};
  double length_s = 0;  // the longest backing recording, as its headers say; 0 when unknown
  std::filesystem::path preview;  // preview.ogg, or empty
  double preview_start_s = -1;    // song.ini's preview_start_time; -1 when it has none
  bool playable = false;
  std::string reason;                 // why not, when not playable
  std::vector<std::string> warnings;  // problems that leave the song playable (a broken label)

  bool has(Difficulty d) const { return notes[static_cast<size_t>(d)] > 0; }
  // The difficulty a play asked for wanted gets: itself, else the nearest easier one the song has,
  // else the nearest harder one.
  std::optional<Difficulty> pick(Difficulty wanted) const;
  std::optional<Difficulty> easiest() const { return pick(Difficulty::kEasy); }
  // Progress-file section of the song's best at a difficulty: "<id>.<difficulty>".
  std::string section(Difficulty d) const;
  // 1 (easy going) to 5 (a handful) from a part's notes per second; 0 where there is no part.
  int rating(Difficulty d) const;
};

// The rating of a part with this many notes a second (see SongInfo::rating).
int rating_for_nps(double nps);

// Text safe to print on one line: control characters, backslashes and bytes that are not UTF-8 are
// written as \n, \t, \\ and \xNN, so a file name can neither forge a line nor break the output.
std::string printable(std::string_view text);

// Bounds on what is read from a song folder and on the search.
inline constexpr size_t kMaxSongIniBytes = 256u << 10;
inline constexpr size_t kMaxLabelBytes = 4u << 20;
inline constexpr int kMaxLabelSide = 1024;
inline constexpr size_t kMaxBackingRecordings = 8;
inline constexpr int kMaxSearchDepth = 12;
inline constexpr size_t kMaxFoldersSearched = 20000;
inline constexpr size_t kMaxSongs = 5000;
// The song cache's file in the platform's cache folder.
inline constexpr const char* kSongCacheName = "songs.cache";

// Reads one song folder. Never fails: a song that cannot be played says why. Files that are links
// are no part of the song (a link could reach anywhere on the device).
SongInfo read_song_folder(const std::filesystem::path& folder);
// The song's chart folded for one difficulty, read again from its file; empty with a reason when
// the file no longer reads.
std::vector<LaneNote> load_folded_part(const SongInfo& song, Difficulty d, std::string* why);
// Parses song.ini text: fills name, artist, delay and preview start; false with a reason for a
// broken file.
bool parse_song_ini(std::string_view text, SongInfo& song, std::string* why);
// A 64-bit FNV-1a hash, the song id's digits.
uint64_t chart_hash(std::string_view bytes);
// An OGG Vorbis file's length from its headers and its last page; 0 when it cannot tell.
double ogg_seconds(const std::filesystem::path& file);

class SongLibrary {
 public:
  // Called with the count of folders read so far and the count found, while reading.
  using Progress = std::function<void(size_t done, size_t total)>;

  struct ScanOptions {
    // The song cache: what was read of each song folder, by the sizes and times of its files.
    // Empty: no cache, every folder is read.
    std::filesystem::path cache_file;
    Progress progress;
    // The search's bounds (smaller ones let a test reach them).
    size_t max_folders = kMaxFoldersSearched;
    size_t max_songs = kMaxSongs;
    // Look at the song folders the cache knows side by side from the start, as a scan does once
    // looks wait for the disk (a test's way to that).
    bool side_by_side = false;
    // A file's or folder's time tells a change only once older than the scan that noted it by
    // this much: the coarsest step of a file system's times (FAT's two seconds). A test that
    // changes files faster than that may take 0.
    int64_t time_step_ns = 2000000000;
  };
  struct ScanResult {
    size_t folders_read = 0;  // song folders read from their files (the others came cached)
    bool cache_written = false;
  };

  // Finds every song folder under the roots (a missing root holds none) and reads those the cache
  // does not hold as they are now, in place of what was there. Songs are in order of name, artist
  // and folder; of several folders with one chart only the first playable one is listed (the
  // first one when none plays).
  ScanResult scan(const std::vector<std::filesystem::path>& roots, const ScanOptions& options);
  ScanResult scan(const std::vector<std::filesystem::path>& roots, const Progress& progress = {}) {
    ScanOptions options;
    options.progress = progress;
    return scan(roots, options);
  }
  // Adds one song folder named on its own (the command line's --start-song PATH), unless the
  // library has it, or a playable copy of its chart, already; the song as listed.
  const SongInfo& add_folder(const std::filesystem::path& folder);

  const std::vector<SongInfo>& songs() const { return songs_; }
  bool empty() const { return songs_.empty(); }
  // A song by its id or its folder; nullptr when there is none.
  const SongInfo* find(std::string_view id_or_folder) const;
  int index_of(const SongInfo& song) const { return static_cast<int>(&song - songs_.data()); }
  // What the last scan has to say beyond the songs' own problems, one line each: a bound
  // reached, copies left out, a damaged cache.
  const std::vector<std::string>& notices() const { return notices_; }
  // Changes whenever the songs do (a scan, a folder added): what is made from them is made again.
  uint64_t generation() const { return generation_; }

 private:
  void keep_one_copy();
  std::vector<SongInfo> songs_;
  std::vector<std::string> notices_;
  uint64_t generation_ = 1;
};

// One line on standard error for every song that cannot be played, every problem that leaves one
// playable, and every notice of the last scan.
void report_song_problems(const SongLibrary& songs);

}  // namespace tf
