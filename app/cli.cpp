/*
 * Turns the argument vector into a CliOptions, or throws UsageError with the text main prints
 * before exiting with status 2. parse_cli makes one pass from left to right, storing each option
 * as it is met and checking single values on the spot through to_uint. Rules that join several
 * options run after the loop, so the order in which options are typed does not affect them.
 * Nothing is opened or created here, though song numbers are looked up in the catalogue.
 */
#include "app/cli.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "core/script_input.hpp"
#include "songs/catalogue.hpp"

namespace tf {

// main prints this text for --help. It is not derived from parse_cli, so an option added there
// must be added here by hand.
const char* const kUsage =
    "usage: trifret [--headless] [--fullscreen] [--save-dir DIR] [--assets DIR] [--seed N]\n"
    "               [--start-song N|FOLDER|ID [--difficulty D]] [--songs DIR]... [--list-songs]\n"
    "               [--input FILE] [--autoplay] [--calibrate] [--frames N] [--until SCREEN]\n"
    "               [--frame-us US[,US...]] [--report FILE|-] [--trace FILE|-]\n"
    "               [--timing-log FILE] [--busy-until-start MS] [--display-hz N]\n"
    "               [--replay FILE] [--watch FILE]\n"
    "               [--screenshot FILE.png --at-frame N [--at-refresh K]]\n";

namespace {
// A whole number from lo to hi.
uint64_t to_uint(const std::string& flag, const std::string& v, uint64_t lo = 0,
                 uint64_t hi = UINT64_MAX) {
  // strtoull would accept leading blanks and a sign, and turn "-1" into a huge number, so anything
  // but plain digits is refused first. This covers the empty string too.
  if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError(flag + " needs a whole number, got " + quote_word(v));
  }
  // strtoull sets errno only on failure, so an old value must be cleared. The ERANGE test matters
  // because an overflow returns UINT64_MAX, which the default upper bound would let through.
  errno = 0;
  const uint64_t n = std::strtoull(v.c_str(), nullptr, 10);
  if (errno == ERANGE || n < lo || n > hi) {
    throw UsageError(flag + " takes " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", got " + quote_word(v));
  }
  return n;
}

// The longest frame: an hour, far beyond any real one, and short enough that no note can step
// over the lane sink in one frame.
constexpr uint64_t kMaxFrameUs = 3600ULL * 1000000;
// Far beyond any display.
constexpr uint64_t kMaxDisplayHz = 1000;
}  // namespace

CliOptions parse_cli(const std::vector<std::string>& args) {
  CliOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Steps i past the value, so the loop does not read it as an option. The reference a stays
    // bound to the option's own word, so messages built after the call still name the option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--calibrate") {
      o.calibrate = true;
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad option elsewhere on the line still ends in an error
      // instead of the help text.
      o.help = true;
    } else if (a == "--save-dir") {
      o.save_dir = value();
    } else if (a == "--assets") {
      o.assets_dir = value();
    } else if (a == "--seed") {
      o.seed = to_uint(a, value());
    } else if (a == "--start-song" && i + 1 < args.size() && !args[i + 1].empty() &&
               args[i + 1].find_first_not_of("0123456789") != std::string::npos) {
      // This branch must stand before the plain --start-song one. It takes only a value holding
      // some non-digit; a number, an empty value or a missing one falls through to the later
      // branch, which parses it or throws.
      o.start_song_ref = value();  // a song folder or an imported song's id
    } else if (a == "--difficulty") {
      o.difficulty = value();
      // main dereferences the result of difficulty_from_name without testing it, so unknown words
      // are stopped here.
      if (o.difficulty != "easy" && o.difficulty != "medium" && o.difficulty != "hard" &&
          o.difficulty != "expert")
        throw UsageError("--difficulty takes easy, medium, hard or expert");
    } else if (a == "--songs") {
      o.song_dirs.push_back(value());
    } else if (a == "--list-songs") {
      o.list_songs = true;
    } else if (a == "--start-song") {
      const uint64_t n = to_uint(a, value());
      // The cast can wrap: 4294967297 becomes 1, which is a real song. The test of n itself
      // against 1000 refuses such numbers.
      if (!find_song(static_cast<int>(n)) || n > 1000) {
        throw UsageError("--start-song takes 1 to 12, or 100 for the tutorial");
      }
      o.start_song = static_cast<int>(n);
    } else if (a == "--input") {
      o.input_file = value();
    } else if (a == "--frames") {
      o.frames = to_uint(a, value());
    } else if (a == "--until") {
      o.until = value();
    } else if (a == "--report") {
      o.report = value();
    } else if (a == "--trace") {
      o.trace = value();
    } else if (a == "--replay") {
      o.replay = value();
    } else if (a == "--watch") {
      o.watch = value();
    } else if (a == "--timing-log") {
      o.timing_log = value();
    } else if (a == "--busy-until-start") {
      o.busy_until_start_ms = static_cast<int>(to_uint(a, value(), 0, 1000));
    } else if (a == "--screenshot") {
      o.screenshot = value();
    } else if (a == "--at-frame") {
      o.at_frame = to_uint(a, value(), 1);
    } else if (a == "--display-hz") {
      o.display_hz = to_uint(a, value(), 0, kMaxDisplayHz);
    } else if (a == "--at-refresh") {
      o.at_refresh = to_uint(a, value(), 0, kMaxDisplayHz);
    } else if (a == "--frame-us") {
      const std::string& list = value();
      size_t start = 0;
      // The test is <= so that an empty last item is still read: "16000," gives 16000, then an
      // empty item that to_uint refuses. "16000,17000" gives two durations and leaves at the
      // break.
      while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item == "0") throw UsageError("--frame-us durations must be positive");
        o.frame_us.push_back(static_cast<int64_t>(to_uint(a, item, 1, kMaxFrameUs)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      throw UsageError("unknown option " + quote_word(a));
    }
  }
  // --screenshot and --at-frame each require the other, here and in the check further down, so
  // later code may dereference at_frame whenever a screenshot is asked for.
  if (!o.screenshot.empty() && !o.at_frame) throw UsageError("--screenshot needs --at-frame N");
  if (!o.difficulty.empty() && o.start_song_ref.empty())
    throw UsageError("--difficulty goes with --start-song FOLDER|ID of an imported song");
  if (o.calibrate && (o.start_song || !o.start_song_ref.empty()))
    throw UsageError("--calibrate and --start-song exclude each other");
  if (o.at_frame && o.screenshot.empty())
    throw UsageError("--at-frame needs --screenshot FILE.png");
  if (!o.replay.empty() && !o.watch.empty())
    throw UsageError("--replay and --watch exclude each other");
  if ((!o.replay.empty() || !o.watch.empty()) &&
      (o.start_song || !o.start_song_ref.empty() || o.calibrate || o.autoplay ||
       !o.input_file.empty()))
    throw UsageError(
        "a replay brings its own song and input: no --start-song, --calibrate, "
        "--autoplay or --input with --replay or --watch");
  if (!o.replay.empty() &&
      (!o.screenshot.empty() || !o.report.empty() || o.frames || o.until || !o.frame_us.empty()))
    throw UsageError(
        "--replay runs the whole replay headless: it takes --trace, --assets, "
        "--songs and --save-dir only");
  if (o.display_hz && o.headless && o.screenshot.empty())
    throw UsageError("--display-hz needs pictures: the window or --screenshot");
  // Zero has a meaning for the window, one picture a frame, but gives a screenshot no rate at
  // which to place a picture between frames.
  if (o.display_hz && !o.screenshot.empty() && *o.display_hz == 0)
    throw UsageError("--display-hz with --screenshot takes 1 to 1000");
  if (o.at_refresh && (o.screenshot.empty() || !o.display_hz))
    throw UsageError("--at-refresh goes with --screenshot and --display-hz");
  return o;
}

}  // namespace tf
