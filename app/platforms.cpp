/*
 * Chooses and builds the platform the options call for, and after the run turns the outcome of a
 * screenshot into a message. Which renderers can be chosen is fixed at compile time by two macros,
 * while headless is available in every build. make_platform comes before the game exists and
 * finish_platform after its last frame, on the same object.
 */
#include "app/platforms.hpp"

#include <stdexcept>

#include "core/script_input.hpp"
#include "platform/headless/headless_platform.hpp"
#ifdef TRIFRET_HAVE_DESKTOP
#include "platform/desktop/desktop_platform.hpp"
#endif
#ifdef TRIFRET_HAVE_OFFSCREEN
#include "platform/offscreen/offscreen_platform.hpp"
#endif

namespace tf {

std::unique_ptr<Platform> make_platform(const CliOptions& cli,
                                        const std::filesystem::path& save_dir,
                                        const std::filesystem::path& assets_dir) {
  // --headless together with --screenshot does not stop here: a picture needs a renderer, so that
  // pair goes on to the offscreen platform.
  if (cli.headless && cli.screenshot.empty()) {
    return std::make_unique<HeadlessPlatform>(save_dir, cli.frame_us);
  }
#if defined(TRIFRET_HAVE_DESKTOP) || defined(TRIFRET_HAVE_OFFSCREEN)
  try {
#ifdef TRIFRET_HAVE_OFFSCREEN
    if (!cli.screenshot.empty()) {
      OffscreenOptions o;
      o.assets_dir = assets_dir;
      o.save_dir = save_dir;
      o.frame_us = cli.frame_us;
      o.screenshot = cli.screenshot;
      // parse_cli insists on --at-frame with --screenshot, so the fallback matters only for
      // options built some other way.
      o.at_frame = cli.at_frame.value_or(1);
      o.display_hz = static_cast<double>(cli.display_hz.value_or(0));
      o.at_refresh = cli.at_refresh.value_or(0);
      return std::make_unique<OffscreenPlatform>(std::move(o));
    }
#endif
#ifdef TRIFRET_HAVE_DESKTOP
    if (cli.screenshot.empty()) {
      DesktopOptions o;
      o.assets_dir = assets_dir;
      o.save_dir = save_dir;
      o.fullscreen = cli.fullscreen;
      o.timing_log = cli.timing_log;
      // Milliseconds to microseconds. parse_cli caps the value at 1000, so the product is at most
      // 1000000 and fits an int.
      o.busy_until_start_us = cli.busy_until_start_ms * 1000;
      // Set only when given, because an explicit 0 differs from leaving the option out.
      if (cli.display_hz) o.display_hz = static_cast<double>(*cli.display_hz);
      return std::make_unique<DesktopPlatform>(std::move(o));
    }
#endif
  } catch (const std::runtime_error& e) {
    // A renderer that cannot start becomes a UsageError with the same text, the one type main
    // catches around this call.
    throw UsageError(e.what());
  }
#endif
  (void)assets_dir;
  // Also reached when only one renderer is compiled in and the other is needed, such as
  // --screenshot in a build with just the desktop window.
  throw UsageError("this build has no window or offscreen renderer; run with --headless");
}

std::string finish_platform(Platform& platform, const CliOptions& cli) {
#ifdef TRIFRET_HAVE_OFFSCREEN
  // The cast gives null for any other platform, and the function then returns an empty string,
  // which main takes as nothing to report.
  auto* offscreen = dynamic_cast<OffscreenPlatform*>(&platform);
  if (!offscreen || cli.screenshot.empty()) return {};
  const OffscreenPlatform::Shot shot = offscreen->finish_screenshot();
  const std::string file = quote_word(cli.screenshot);
  switch (shot.result) {
    case OffscreenPlatform::ShotResult::kWritten:
      return {};
    case OffscreenPlatform::ShotResult::kNotReached:
      return "the run stopped at frame " + std::to_string(offscreen->frame()) +
             ", before --at-frame " + std::to_string(*cli.at_frame) + ": " + file + " not written";
    case OffscreenPlatform::ShotResult::kNothingDrawn:
      return "nothing had been drawn by frame " + std::to_string(*cli.at_frame) + ": " + file +
             " not written";
    case OffscreenPlatform::ShotResult::kFailed:
      return "cannot write " + file + ": " + shot.error;
  }
  return {};
#else
  (void)platform;
  (void)cli;
  return {};
#endif
}

}  // namespace tf
