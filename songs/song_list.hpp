// What the pages of imported songs show: the library's songs that match the search, in the order
// chosen, six to a page, at the difficulty chosen; and the song picked on them. The choices outlive
// the pages (a play and back, and the next run: kept in "song_list.ini" in the save folder).
//
// The search takes the words typed: a song matches when each word is found in its title or its
// artist, letters of either case alike.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_store.hpp"
#include "songs/library.hpp"

namespace tf {

enum class SongSort { kTitle, kArtist, kLength, kDifficulty };
inline constexpr int kSongSorts = 4;

inline constexpr int kSongsPerImportPage = 6;
// Where the choices are kept between runs.
inline constexpr const char* kSongListFile = "song_list.ini";
inline constexpr size_t kMaxQuery = 40;  // bytes of search text

class SongList {
 public:
  // The view again, from the library as it is now. Call after the library or a choice changed.
  void refresh(const SongLibrary& songs);

  // Library indices of the songs shown, in order.
  const std::vector<int>& view() const { return view_; }
  int pages() const;
  // The page shown, within the pages there are (the last one when the view has shrunk).
  int page() const;
  void set_page(int page) { page_ = page; }
  // The library index of the song at a row (0..5) of the page shown, or -1.
  int song_at(int row) const;

  SongSort sort() const { return sort_; }
  void set_sort(SongSort s);
  Difficulty difficulty() const { return difficulty_; }
  void set_difficulty(Difficulty d);
  const std::string& query() const { return query_; }
  // A changed search shows its first page.
  void set_query(std::string q);

  // The song picked (its id): a first tap on it, or the focus. Empty when none.
  const std::string& picked() const { return picked_; }
  void pick(std::string id) { picked_ = std::move(id); }

  // Reads and writes the kept choices: sort, difficulty and page (the search is not kept: the next
  // run lists everything, at the page of the first song that was shown).
  void load(IniStore& ini);
  // Writes only what changed since the last load or save.
  void save(IniStore& ini, const SongLibrary& songs);
  bool loaded() const { return loaded_; }

 private:
  // Lower-case title and artist of each song, made when the library changes.
  void keys(const SongLibrary& songs);
  std::vector<int> ordered(const SongLibrary& songs, std::string_view query) const;

  SongSort sort_ = SongSort::kTitle;
  Difficulty difficulty_ = Difficulty::kEasy;
  std::string query_;
  std::string picked_;
  int page_ = 0;
  bool loaded_ = false;
  std::array<double, 3> stored_{-1, -1, -1};  // sort, difficulty, page as in the file
  std::vector<int> view_;
  uint64_t keyed_ = 0;  // the library's generation the keys are of
  std::vector<std::string> title_, artist_;
};

// Whether every word of the query (already in lower case) is in the title or the artist (also).
bool song_matches(std::string_view title, std::string_view artist, std::string_view query);
// ASCII letters in lower case; the rest as it is.
std::string lower_text(std::string_view s);

}  // namespace tf
