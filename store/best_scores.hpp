// The best score of each song, in a file of its own beside the progress file, so that
// "Canciones.ini" keeps exactly its best hit counts and tutorial flag:
//
//   scores.ini
//   [4]                      a song's section, named as the progress file names it: "1".."12",
//   score=27340              "100" for the tutorial, "song-<hash>.<difficulty>" for an imported
//                            song (one best per difficulty)
//
// Every access is one open-read/write-close bracket; absence reads as 0.
#pragma once

#include <string_view>

#include "platform/ini_store.hpp"

namespace tf {

inline constexpr const char* kScoresFile = "scores.ini";
inline constexpr const char* kScoreKey = "score";

double read_best_score(IniStore& ini, std::string_view section);
// Stores score as the section's best when it is strictly greater than the stored one; true then.
bool record_best_score(IniStore& ini, std::string_view section, double score);

}  // namespace tf
