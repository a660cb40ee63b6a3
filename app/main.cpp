// trifret's front end: reads the command line, builds the platform it asks for (headless, desktop
// window, or offscreen screenshot), and runs the game's frame loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/assembly.hpp"
#include "app/cli.hpp"
#include "app/platforms.hpp"
#include "core/frame_loop.hpp"
#include "core/game.hpp"
#include "core/json.hpp"
#include "core/report.hpp"
#include "core/script_input.hpp"
#include "platform/headless/headless_platform.hpp"
#include "replay/replay.hpp"
#include "replay/replay_run.hpp"
#include "replay/replays.hpp"
#include "songs/imported_start.hpp"
#include "songs/library.hpp"

namespace fs = std::filesystem;

namespace {

// On Linux the link names the running executable whatever the current directory is. If it cannot
// be read, argv[0] is made absolute against the current directory instead.
fs::path exe_dir(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
  return self.parent_path();
}

// An environment variable that is set but empty counts as unset. With XDG_DATA_HOME=/data the
// result is /data/trifret; with only HOME=/home/p it is /home/p/.local/share/trifret; with
// neither, it is the current directory.
fs::path default_save_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "trifret";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local/share/trifret";
  return fs::current_path();
}

// An output that may be absent: a null f means none was asked for. The destructor closes only a
// file that open_output opened, so stdout, which is merely borrowed, stays open.
struct Output {
  std::FILE* f = nullptr;
  bool owned = false;
  ~Output() {
    if (owned && f) std::fclose(f);
  }
};

// Returns false only when a named file cannot be opened. An empty name succeeds and leaves f null,
// so callers test f before writing. An existing file is emptied as soon as it is opened.
bool open_output(const std::string& name, Output& out) {
  if (name.empty()) return true;
  if (name == "-") {
    out.f = stdout;
    return true;
  }
  out.f = std::fopen(name.c_str(), "w");
  out.owned = out.f != nullptr;
  return out.f != nullptr;
}

// Returns the exit status so that callers can print and leave in one statement. main also uses it
// for failures that come after parsing, such as a script error in the middle of a run.
int usage_error(const std::string& msg) {
  std::fprintf(stderr, "trifret: %s\n", msg.c_str());
  return 2;
}

// --list-songs: one JSON object per song.
void list_songs(const tf::SongLibrary& songs) {
  for (const tf::SongInfo& s : songs.songs()) {
    tf::Json j;
    j.begin_object();
    j.field("id", s.id).field("folder", tf::printable(s.folder.string()));
    j.field("name", s.name).field("artist", s.artist);
    // Rounds to thousandths of a second: 123.45678 is printed as 123.457. The notes a second below
    // are rounded to hundredths in the same way.
    j.field("length_s", std::round(s.length_s * 1000) / 1000);
    j.key("difficulties").begin_array();
    for (int d = 0; d < tf::kDifficulties; ++d) {
      if (s.has(static_cast<tf::Difficulty>(d))) j.value(tf::kDifficultyNames[d]);
    }
    j.end_array();
    // Per difficulty the song has: its folded notes, notes a second and rating.
    const auto per_difficulty = [&](const char* key, auto&& value) {
      // value is called only for difficulties the song has, so a missing one has no key at all
      // rather than a zero.
      j.key(key).begin_object();
      for (int d = 0; d < tf::kDifficulties; ++d) {
        if (s.has(static_cast<tf::Difficulty>(d))) j.field(tf::kDifficultyNames[d], value(d));
      }
      j.end_object();
    };
    per_difficulty("notes", [&](int d) { return s.notes[d]; });
    per_difficulty("nps", [&](int d) { return std::round(s.nps[d] * 100) / 100; });
    per_difficulty("rating", [&](int d) { return s.rating(static_cast<tf::Difficulty>(d)); });
    j.field("lead", !s.lead.empty()).field("backing", s.backing.size());
    j.field("playable", s.playable);
    if (!s.playable) j.field("reason", tf::printable(s.reason));
    j.end_object();
    std::printf("%s\n", j.str().c_str());
  }
}

// Reading many song folders takes a while: a window shows how far it has got.
tf::SongLibrary::Progress song_progress(tf::Platform& platform) {
  using clock = std::chrono::steady_clock;
  // Shared rather than captured by value, so that copies of the returned callback keep one common
  // time. It starts at now, so nothing is drawn in the first 100 ms. The callback also holds a
  // reference to the platform and must not outlive it.
  auto last = std::make_shared<clock::time_point>(clock::now());
  return [&platform, last](size_t done, size_t total) {
    constexpr size_t kMany = 20;
    // Small libraries draw nothing, and larger ones at most one picture every 100 ms, so drawing
    // does not slow the reading. Returning when total is below 20 also keeps the division below
    // away from zero.
    if (total < kMany || clock::now() - *last < std::chrono::milliseconds(100)) return;
    *last = clock::now();
    platform.poll_input();  // keeps the window answering
    tf::Renderer& r = platform.renderer();
    r.begin_frame();
    r.begin_overlay();
    const std::string text =
        "Reading songs " + std::to_string(done) + " / " + std::to_string(total);
    r.set_colour(16777215);
    r.set_alpha(1);
    r.draw_text_2d(20, 20, text, 0.6);
    r.draw_rect_2d(20, 60, 320, 80, true);
    // The bar spans x from 20 to 320: 50 songs of 200 done puts its right edge at 20 + 75 = 95.
    r.draw_rect_2d(20, 60, 20 + 300.0 * static_cast<double>(done) / static_cast<double>(total), 80,
                   false);
    r.end_overlay();
    r.end_frame();
  };
}

// A replay file the user named, read and checked; nullopt after its one line on standard error.
std::optional<tf::Replay> read_replay(const std::string& file) {
  const std::string name = tf::quote_word(file);
  // Returns nullopt itself, so each check can report and leave with a single return.
  const auto fail = [&](const std::string& why) -> std::optional<tf::Replay> {
    std::fprintf(stderr, "trifret: %s: %s\n", name.c_str(), why.c_str());
    return std::nullopt;
  };
  std::error_code ec;
  // Tested first because file_size gives no useful answer for a folder. The size limit is then
  // checked before the buffer is allocated, so a huge file named by mistake costs no memory.
  if (fs::is_directory(file, ec)) return fail("a folder, not a replay");
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return fail("cannot read it: " + ec.message());
  if (size > tf::kMaxReplayBytes)
    return fail("not a replay: over " + std::to_string(tf::kMaxReplayBytes >> 20) + " MiB");
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  // A file that has become shorter since its size was taken makes read fail, so a partial buffer
  // never reaches the decoder.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
    return fail("cannot read it");
  tf::DecodedReplay d = tf::decode_replay(bytes);
  if (!d.replay)
    return fail(d.fault == tf::ReplayFault::kDamaged ? "a damaged replay: " + d.why : d.why);
  // The replay is a member of a local object, which a plain return would copy; the move avoids
  // that.
  return std::move(d.replay);
}

// --replay FILE: runs it again headless and prints whether it holds, as one JSON line. Exit 0 when
// verified, 3 when not, 2 for a file that is no replay (or one whose song is not here).
int verify_replay_file(const tf::CliOptions& cli, const tf::GameOptions& options,
                       const std::vector<fs::path>& song_roots) {
  const std::optional<tf::Replay> replay = read_replay(cli.replay);
  if (!replay) return 2;
  tf::SongLibrary songs;
  // The folders are read only when the replay names an imported song. This scan is given neither a
  // cache nor a progress callback.
  if (!replay->song_id.empty()) songs.scan(song_roots);
  Output trace_out;
  if (!open_output(cli.trace, trace_out))
    return usage_error("cannot write trace file " + tf::quote_word(cli.trace));
  tf::ReplaySetup setup;
  setup.assets_dir = options.assets_dir;
  setup.songs = &songs;
  setup.assemble = tf::assemble_game;
  setup.trace = trace_out.f;
  const tf::ReplayVerdict verdict = tf::verify_replay(*replay, setup);
  // The verdict line goes to standard output even when the replay could not be run, so a caller
  // reading the JSON gets a line in both cases. Only the exit status and standard error differ.
  std::printf("%s\n", tf::verdict_json(*replay, verdict).c_str());
  if (!verdict.cannot.empty()) {
    std::fprintf(stderr, "trifret: %s: cannot run it here: %s\n",
                 tf::quote_word(cli.replay).c_str(), verdict.cannot.c_str());
    return 2;
  }
  return verdict.verified() ? 0 : 3;
}

}  // namespace

// Runs in stages: parse, serve the modes that need no platform, open the outputs, build the
// platform and game, scan songs, apply the options that need the assembled game, then run frames.
// Destruction goes in reverse order of declaration, so the game goes before the platform and trace
// file it was given; keep those declarations in this order.
int main(int argc, char** argv) {
  tf::CliOptions cli;
  try {
    cli = tf::parse_cli(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tf::UsageError& e) {
    return usage_error(e.what());
  }
  if (cli.help) {
    std::fputs(tf::kUsage, stdout);
    return 0;
  }

  tf::GameOptions options;
  options.assets_dir =
      cli.assets_dir.empty() ? exe_dir(argv[0]) / "assets" : fs::path(cli.assets_dir);
  options.seed = cli.seed;
  options.start_song = cli.start_song;
  options.autoplay = cli.autoplay;
  options.calibrate = cli.calibrate;
  const fs::path save_dir = cli.save_dir.empty() ? default_save_dir() : fs::path(cli.save_dir);
  // The save directory's own songs folder is always searched first and may be absent. A folder
  // named with --songs must exist, since a mistyped path would otherwise just yield no songs.
  std::vector<fs::path> song_roots = {save_dir / "songs"};
  for (const std::string& d : cli.song_dirs) {
    std::error_code ec;
    if (!fs::is_directory(d, ec)) return usage_error("--songs: no folder " + d);
    song_roots.emplace_back(d);
  }
  const fs::path song_cache = tf::cache_dir_of(save_dir) / tf::kSongCacheName;
  // Both this mode and --list-songs return before any platform is made, so no window opens for
  // them.
  if (!cli.replay.empty()) return verify_replay_file(cli, options, song_roots);
  if (cli.list_songs) {
    tf::SongLibrary songs;
    songs.scan(song_roots, {song_cache, {}});
    report_song_problems(songs);
    list_songs(songs);
    return 0;
  }

  std::string script_text;
  if (!cli.input_file.empty()) {
    const std::string name = tf::quote_word(cli.input_file);
    std::error_code ec;
    // Opening a folder as a stream can succeed on Linux and fail only on reading, so it is refused
    // by name first.
    if (fs::is_directory(cli.input_file, ec))
      return usage_error("cannot read input file " + name + ": it is a folder");
    std::ifstream in(cli.input_file, std::ios::binary);
    if (!in) return usage_error("cannot read input file " + name);
    std::ostringstream s;
    s << in.rdbuf();
    // Tests the input stream, not s: copying an empty file sets the fail bit on s, yet an empty
    // script is acceptable.
    if (in.bad()) return usage_error("cannot read input file " + name);
    script_text = s.str();
  }

  // Opened before the platform, so a path that cannot be written ends the run before a window
  // appears.
  Output trace_out, report_out;
  if (!open_output(cli.trace, trace_out))
    return usage_error("cannot write trace file " + tf::quote_word(cli.trace));
  if (!open_output(cli.report, report_out))
    return usage_error("cannot write report file " + tf::quote_word(cli.report));

  std::unique_ptr<tf::Platform> platform;
  try {
    platform = tf::make_platform(cli, save_dir, options.assets_dir);
  } catch (const tf::UsageError& e) {
    return usage_error(e.what());
  }

  tf::Game game(*platform, options, trace_out.f);
  tf::assemble_game(game);
  // Only a run with a window draws song progress; the other two pass an empty callback.
  const bool window = !cli.headless && cli.screenshot.empty();
  // Asked of the platform rather than taken from save_dir as --list-songs does. An empty answer is
  // passed on as an empty cache path, not joined with the file name.
  const fs::path cache_dir = platform->cache_dir();
  const auto read = game.songs.scan(
      song_roots, {cache_dir.empty() ? fs::path() : cache_dir / tf::kSongCacheName,
                   window ? song_progress(*platform) : tf::SongLibrary::Progress{}});
  if (read.cache_written) platform->cache_written();
  report_song_problems(game.songs);
  // The first-frame hook keeps a pointer to this flag, so it has to live until run_frames has
  // returned.
  bool start_failed = false;  // the song of --start-song could not start at the first frame
  if (!cli.start_song_ref.empty()) {
    const tf::SongInfo* song = game.songs.find(cli.start_song_ref);
    std::error_code ec;
    // A reference the scan did not find may still be a song folder outside the searched roots; it
    // is then added to the library, because the start hook finds songs by their index there.
    if (!song && fs::is_directory(cli.start_song_ref, ec)) {
      song = &game.songs.add_folder(cli.start_song_ref);
      // Why it cannot play, if so, is the error below.
      for (const std::string& w : song->warnings)
        std::fprintf(stderr, "trifret: %s: %s\n", tf::printable(song->folder.string()).c_str(),
                     tf::printable(w).c_str());
    }
    const std::string ref = tf::printable(cli.start_song_ref);
    if (!song) return usage_error("--start-song: no song folder or song id " + ref);
    if (!song->playable)
      return usage_error("--start-song: " + ref +
                         " cannot be played: " + tf::printable(song->reason));
    // Without --difficulty the song starts at the easiest part it has. A named one must exist in
    // the song; otherwise the message lists those that do, such as "easy, hard".
    std::optional<tf::Difficulty> d = song->easiest();
    if (!cli.difficulty.empty()) {
      d = tf::difficulty_from_name(cli.difficulty);
      if (!song->has(*d)) {
        std::string has;
        for (int k = 0; k < tf::kDifficulties; ++k) {
          if (song->has(static_cast<tf::Difficulty>(k)))
            has += (has.empty() ? "" : ", ") + std::string(tf::kDifficultyNames[k]);
        }
        return usage_error("--start-song: " + ref + " has no " + cli.difficulty + " part (it has " +
                           has + ")");
      }
    }
    tf::start_imported_at_first_frame(game, game.songs.index_of(*song), *d, &start_failed);
  }
  if (!cli.watch.empty()) {
    const std::optional<tf::Replay> replay = read_replay(cli.watch);
    if (!replay) return 2;
    std::string why;
    if (!game.replays || !game.replays->watch(*replay, &why))
      return usage_error("--watch: cannot run it here: " + why);
  }
  if (cli.until) {
    bool known = false;
    // Screens are registered by assemble_game, so the name can be checked only now. A misspelt one
    // is refused here rather than left as a limit no screen can meet.
    for (const auto& s : game.rt.screens()) known = known || s.name == *cli.until;
    if (!known) return usage_error("--until: no screen named " + tf::quote_word(*cli.until));
  }
  std::unique_ptr<tf::ScriptInput> script;
  try {
    // Parsing needs the assembled runtime, which is why the text was read earlier but is parsed
    // here. With no --input the text is empty.
    script = std::make_unique<tf::ScriptInput>(tf::parse_script(script_text, game.rt));
  } catch (const tf::ScriptError& e) {
    return usage_error(e.what());
  }
  // Keeps whatever input hook was installed before and wraps it: script events are added first,
  // then the earlier hook runs, if there is one. The wrapper captures script and bot by reference,
  // so both must outlive the frame loop.
  auto bot = game.extra_input;
  game.extra_input = [&](tf::InputFrame& in) {
    script->add_events(game.rt.frame_number(), game.rt, in);
    if (bot) bot(in);
  };

  tf::LoopLimits limits;
  limits.frames = cli.frames;
  limits.until = cli.until;
  // A picture between frames is shown as the next frame begins.
  const uint64_t last_frame = cli.at_frame ? *cli.at_frame + (cli.at_refresh.value_or(0) > 0) : 0;
  // Stops the run once the picture can be taken. With --at-frame 10 and --at-refresh 2 the last
  // frame is 11, so --frames 600 is cut to 11. A smaller --frames 5 is kept, and finish_platform
  // then reports that the frame was not reached.
  if (cli.at_frame && (!limits.frames || *limits.frames > last_frame)) limits.frames = last_frame;
  try {
    game.start();
    tf::run_frames(game, limits);
  } catch (const tf::ScriptError& e) {
    // Pushes out the trace lines already handed to the stream before the error is printed, so the
    // trace shows the run up to the failing script event.
    trace_out.f ? std::fflush(trace_out.f) : 0;
    return usage_error(e.what());
  }
  game.trace.flush();
  // Leaves before the report is written, so a report file opened earlier stays empty in this case.
  if (start_failed) return 2;  // said already
  if (report_out.f) {
    std::fputs(tf::make_report(game).c_str(), report_out.f);
    std::fputc('\n', report_out.f);
  }
  // This is where a screenshot's outcome is collected. It comes after the report, so a picture
  // that fails still leaves a complete report behind.
  if (const std::string problem = tf::finish_platform(*platform, cli); !problem.empty())
    return usage_error(problem);
  return 0;
}
