// The replays of a game's plays, put in place by the composition root: every play recorded as it
// runs and kept in the save folder's replays/ (replay/replay_store.hpp), the last one at hand for
// the results screen, and a replay watched in the game's stead (replay/watch.hpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "replay/replay.hpp"

namespace tf {

class Game;

class Replays {
 public:
  // assemble puts a game together as the composition root does (for the games replays run in).
  Replays(Game& game, std::function<void(Game&)> assemble);

  // The last play's replay (kept in the folder or not); null before the first play.
  const Replay* last() const { return last_ ? &*last_ : nullptr; }
  // Its file in replays/; empty when it could not be kept.
  const std::string& last_file() const { return last_file_; }
  // Where replays/ is, to tell the player; empty where there is no such place.
  std::string folder() const;
  // Hands the last play's file to the player (the browser's download); false where there is no
  // such way or no file.
  bool hand_out_last();

  // The best replay of a song and difficulty (Replay::song_key), when there is one; why says
  // what is wrong with one kept but unreadable (and is empty when none is kept).
  std::optional<Replay> best(const std::string& song_key, std::string* why) const;
  // Watches a replay in the game's stead (its play screen, driven by the recording, over the
  // game standing still): false, with why, when its song is not here.
  bool watch(const Replay& replay, std::string* why);
  // Reads a replay's bytes (a file the player brought) and watches it.
  bool watch_bytes(std::string_view bytes, std::string* why);

  // A play that has just ended, from the recorder: kept in the folder, and at hand as the last.
  void keep(Replay&& r);

 private:
  Game& game_;
  std::function<void(Game&)> assemble_;
  std::optional<Replay> last_;
  std::string last_file_;
};

// Records and keeps every play of the game from now on (GameOptions::keep_replays).
void install_replays(Game& game, std::function<void(Game&)> assemble);

}  // namespace tf
