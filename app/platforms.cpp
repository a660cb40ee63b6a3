#include "app/platforms.hpp"

#include "platform/headless/headless_platform.hpp"

namespace tf {

std::unique_ptr<Platform> make_platform(const CliOptions& cli,
                                        const std::filesystem::path& save_dir,
                                        const std::filesystem::path& /*assets_dir*/) {
  if (cli.headless && cli.screenshot.empty()) {
    return std::make_unique<HeadlessPlatform>(save_dir, cli.frame_us);
  }
  throw UsageError("this build has no window or offscreen renderer; run with --headless");
}

}  // namespace tf
