// Every text the pages of imported songs draw, in one place: each as it reads in English, the key
// of its row in the table of texts (core/texts_table.cpp), drawn through Game::texts in the
// player's language. "{}" marks where a number or a name goes. Upper case: the menus' font is
// drawn in capitals there.
#pragma once

#include <array>
#include <string_view>

#include "songs/imported_chart.hpp"
#include "songs/song_list.hpp"

namespace tf::text {

inline constexpr std::string_view kYourSongs = "YOUR SONGS {}-{} OF {}";
inline constexpr std::string_view kFound = "{}-{} OF {} FOUND";  // while searching
inline constexpr std::string_view kNoneFound = "NO SONG FOUND";
inline constexpr std::string_view kTapAgain = "TAP AGAIN TO PLAY";
// On the picked song's label, when its best play's replay is kept: a tap there watches it.
inline constexpr std::string_view kWatchBest = "WATCH BEST";
inline constexpr std::string_view kSearch = "SEARCH";  // the empty search field
inline constexpr std::string_view kSort = "SORT";
inline constexpr std::array<std::string_view, kSongSorts> kSortNames = {"TITLE", "ARTIST", "LENGTH",
                                                                        "DIFFICULTY"};
inline constexpr std::array<std::string_view, kDifficulties> kDifficulty = {"EASY", "MEDIUM",
                                                                            "HARD", "EXPERT"};
inline constexpr std::string_view kBestScore = "BEST {}";           // a row's best score
inline constexpr std::string_view kCannotPlay = "CANNOT PLAY: {}";  // the library's reason
// Keys of the on-screen keyboard beside the letters and digits.
inline constexpr std::string_view kSpace = "SPACE";
inline constexpr std::string_view kErase = "\xc2\xab";  // "«", no word to translate
inline constexpr std::string_view kDone = "OK";

}  // namespace tf::text
