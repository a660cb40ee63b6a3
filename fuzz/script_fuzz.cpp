// The input-script parser of headless runs, against the game's own entity names: any bytes give
// events or a one-line message.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/assembly.hpp"
#include "core/game.hpp"
#include "core/script_input.hpp"
#include "platform/headless/headless_platform.hpp"

namespace {
tf::Game& game() {
  static const std::filesystem::path save =
      std::filesystem::temp_directory_path() / ("trifret-fuzz-script-" + std::to_string(getpid()));
  static tf::HeadlessPlatform platform(save, {});
  static tf::Game g(platform, tf::GameOptions{});
  static const bool assembled = (tf::assemble_game(g), true);
  (void)assembled;
  return g;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    (void)tf::parse_script(text, game().rt);
  } catch (const tf::ScriptError& e) {
    if (std::string(e.what()).find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
