#include "app/platforms.hpp"

#include <stdexcept>

#include "platform/headless/headless_platform.hpp"
#ifdef TRIFRET_HAVE_DESKTOP
#include "platform/desktop/desktop_platform.hpp"
#include "platform/desktop/offscreen_platform.hpp"
#endif

namespace tf {

std::unique_ptr<Platform> make_platform(const CliOptions& cli,
                                        const std::filesystem::path& save_dir,
                                        const std::filesystem::path& assets_dir) {
  if (cli.headless && cli.screenshot.empty()) {
    return std::make_unique<HeadlessPlatform>(save_dir, cli.frame_us);
  }
#ifdef TRIFRET_HAVE_DESKTOP
  try {
    if (!cli.screenshot.empty()) {
      OffscreenOptions o;
      o.assets_dir = assets_dir;
      o.save_dir = save_dir;
      o.frame_us = cli.frame_us;
      o.screenshot = cli.screenshot;
      o.at_frame = cli.at_frame.value_or(1);
      return std::make_unique<OffscreenPlatform>(std::move(o));
    }
    DesktopOptions o;
    o.assets_dir = assets_dir;
    o.save_dir = save_dir;
    o.fullscreen = cli.fullscreen;
    o.timing_log = cli.timing_log;
    return std::make_unique<DesktopPlatform>(std::move(o));
  } catch (const std::runtime_error& e) {
    throw UsageError(e.what());
  }
#else
  (void)assets_dir;
  throw UsageError("this build has no window or offscreen renderer; run with --headless");
#endif
}

}  // namespace tf
