// The save folder's replays/: every play as play-NNNNNN.trp, of which the last kKeptPlays stay,
// and the best play of each song and difficulty as best-<song>.trp ("best-6.trp",
// "best-tutorial.trp", "best-song-0123456789abcdef.expert.trp"). Files of other names are the
// player's and are never touched.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/file_store.hpp"
#include "replay/replay.hpp"

namespace tf {

inline constexpr const char* kReplaysFolder = "replays";
inline constexpr size_t kKeptPlays = 20;

// True when play a did better than play b (of one song and difficulty): the higher score, else
// more hits, else the longer streak.
bool better_play(const Replay& a, const Replay& b);

std::string best_file_name(const Replay& r);
std::string play_file_name(uint64_t number);

struct KeptReplay {
  std::string file;   // the play's file in the folder; empty when it could not be written
  bool best = false;  // it is the song's best replay now
};
// Keeps a finished play; every problem is one line for warn.
KeptReplay keep_replay(FileStore& files, const Replay& r,
                       const std::function<void(const std::string&)>& warn);

// A replay of the folder, read and checked; nullopt with a one-line reason.
std::optional<Replay> read_kept_replay(FileStore& files, const std::string& name, std::string* why);

}  // namespace tf
