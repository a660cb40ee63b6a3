// Replay files, as --replay and a dropped file read them: any bytes give a replay or a one-line
// reason; a replay read back writes back to itself; and a short one runs again through the whole
// game (the catalogue's charts from the source tree) without a fault, whatever its frames, input
// and start hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/assembly.hpp"
#include "replay/replay.hpp"
#include "replay/replay_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tf::DecodedReplay d = tf::decode_replay(bytes);
  if (!d.replay) {
    if (d.why.empty() || d.why.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  const tf::DecodedReplay again = tf::decode_replay(tf::encode_replay(*d.replay));
  if (!again.replay || !(*again.replay == *d.replay)) __builtin_trap();
  // A run's cost grows with its frames, not with the file's size: short ones only.
  constexpr size_t kFramesRun = 300;
  if (d.replay->tick_us.size() > kFramesRun) return 0;
  tf::ReplaySetup setup;
  setup.assets_dir = std::string(TRIFRET_SOURCE_DIR) + "/assets";
  setup.assemble = tf::assemble_game;
  tf::ReplayRun run(*d.replay, setup);
  run.run_all();
  return 0;
}
