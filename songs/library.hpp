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
};

// Bounds on what is read from a song folder and on the search.
inline constexpr size_t kMaxSongIniBytes = 256u << 10;
inline constexpr size_t kMaxLabelBytes = 4u << 20;
inline constexpr int kMaxLabelSide = 1024;
inline constexpr size_t kMaxBackingRecordings = 8;
inline constexpr int kMaxSearchDepth = 12;
inline constexpr size_t kMaxFoldersSearched = 20000;
inline constexpr size_t kMaxSongs = 5000;

// Reads one song folder. Never fails: a song that cannot be played says why.
SongInfo read_song_folder(const std::filesystem::path& folder);
// The song's chart folded for one difficulty, read again from its file; empty with a reason when
// the file no longer reads.
std::vector<LaneNote> load_folded_part(const SongInfo& song, Difficulty d, std::string* why);
// Parses song.ini text: fills name, artist and delay; false with a reason for a broken file.
bool parse_song_ini(std::string_view text, SongInfo& song, std::string* why);
// A 64-bit FNV-1a hash, the song id's digits.
uint64_t chart_hash(std::string_view bytes);

class SongLibrary {
 public:
  // Called with the count of folders read so far and the count found, while reading.
  using Progress = std::function<void(size_t done, size_t total)>;

  // Finds every song folder under the roots (a missing root holds none) and reads them all, in
  // place of what was there. Songs are in order of name, artist and folder; a second folder with
  // the chart of one already listed is listed too but not playable.
  void scan(const std::vector<std::filesystem::path>& roots, const Progress& progress = {});
  // Adds one song folder named on its own (the command line's --start-song PATH), unless the
  // library has it already; the song as listed.
  const SongInfo& add_folder(const std::filesystem::path& folder);

  const std::vector<SongInfo>& songs() const { return songs_; }
  bool empty() const { return songs_.empty(); }
  // A song by its id or its folder; nullptr when there is none.
  const SongInfo* find(std::string_view id_or_folder) const;
  int index_of(const SongInfo& song) const { return static_cast<int>(&song - songs_.data()); }

 private:
  void mark_duplicates();
  std::vector<SongInfo> songs_;
};

}  // namespace tf
