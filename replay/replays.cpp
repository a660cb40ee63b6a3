#include "replay/replays.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/game.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_store.hpp"
#include "replay/watch.hpp"

namespace tf {

namespace {
void say(const std::string& line) {
  std::fprintf(stderr, "trifret: %s\n", line.c_str());
}
}  // namespace

Replays::Replays(Game& game, std::function<void(Game&)> assemble)
    : game_(game), assemble_(std::move(assemble)) {}

void Replays::keep(Replay&& r) {
  const KeptReplay k = keep_replay(game_.platform.files(), r, say);
  last_file_ = k.file;
  last_ = std::move(r);
}

std::string Replays::folder() const {
  return game_.platform.files().where(kReplaysFolder);
}

bool Replays::hand_out_last() {
  return !last_file_.empty() && game_.platform.files().hand_out(kReplaysFolder, last_file_);
}

std::optional<Replay> Replays::best(const std::string& song_key, std::string* why) const {
  Replay key;
  const size_t dot = song_key.rfind('.');
  if (song_key.rfind("song-", 0) == 0 && dot != std::string::npos) {
    key.song_id = song_key.substr(0, dot);
    key.difficulty = song_key.substr(dot + 1);
  }
  const std::string name =
      key.song_id.empty() ? "best-" + song_key + kReplayExtension : best_file_name(key);
  // None kept yet is no fault: why stays empty then.
  if (why) why->clear();
  const std::vector<std::string> names = game_.platform.files().list(kReplaysFolder);
  if (std::find(names.begin(), names.end(), name) == names.end()) return std::nullopt;
  return read_kept_replay(game_.platform.files(), name, why);
}

bool Replays::watch(const Replay& replay, std::string* why) {
  // A play stands still under a replay, but its music would not.
  const char* busy = game_.stand_in            ? "another replay is playing"
                     : game_.G.Room == "Juego" ? "not during a play"
                                               : nullptr;
  if (busy) {
    if (why) *why = busy;
    return false;
  }
  auto w = std::make_unique<Watch>(game_, replay, assemble_);
  if (!w->can_start()) {
    if (why) *why = w->why();
    return false;
  }
  game_.stand_in = std::move(w);
  return true;
}

bool Replays::watch_bytes(std::string_view bytes, std::string* why) {
  DecodedReplay d = decode_replay(bytes);
  if (!d.replay) {
    if (why) *why = d.why;
    return false;
  }
  return watch(*d.replay, why);
}

void install_replays(Game& game, std::function<void(Game&)> assemble) {
  auto replays = std::make_shared<Replays>(game, assemble);
  game.replays = replays;
  Replays* r = replays.get();
  install_recorder(
      game, [r](Replay&& play) { r->keep(std::move(play)); }, say);
}

}  // namespace tf
