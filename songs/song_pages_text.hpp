// Every text the pages of imported songs draw, in one place (for a table of languages to take
// over). Upper case: the menus' font is drawn in capitals there.
#pragma once

#include <array>
#include <string_view>

#include "songs/imported_chart.hpp"
#include "songs/song_list.hpp"

namespace tf::text {

inline constexpr std::string_view kYourSongs = "YOUR SONGS";  // "YOUR SONGS 7-12 OF 14"
inline constexpr std::string_view kOf = "OF";
inline constexpr std::string_view kFound = "FOUND";  // "7-12 OF 14 FOUND" while searching
inline constexpr std::string_view kNoneFound = "NO SONG FOUND";
inline constexpr std::string_view kTapAgain = "TAP AGAIN TO PLAY";
inline constexpr std::string_view kSearch = "SEARCH";  // the empty search field
inline constexpr std::string_view kSort = "SORT";
inline constexpr std::array<std::string_view, kSongSorts> kSortNames = {"TITLE", "ARTIST", "LENGTH",
                                                                        "DIFFICULTY"};
inline constexpr std::array<std::string_view, kDifficulties> kDifficulty = {"EASY", "MEDIUM",
                                                                            "HARD", "EXPERT"};
inline constexpr std::string_view kCannotPlay = "CANNOT PLAY:";
inline constexpr std::string_view kSpace = "SPACE";  // keys of the on-screen keyboard
inline constexpr std::string_view kErase = "DEL";
inline constexpr std::string_view kDone = "DONE";

}  // namespace tf::text
