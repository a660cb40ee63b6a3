// trifret's front end: reads the command line, builds the platform it asks for (headless, desktop
// window, or offscreen screenshot), and runs the game's frame loop.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/platforms.hpp"
#include "core/frame_loop.hpp"
#include "core/game.hpp"
#include "core/report.hpp"
#include "core/script_input.hpp"
#include "platform/headless/headless_platform.hpp"

namespace fs = std::filesystem;

namespace {

fs::path exe_dir(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
  return self.parent_path();
}

fs::path default_save_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "trifret";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local/share/trifret";
  return fs::current_path();
}

struct Output {
  std::FILE* f = nullptr;
  bool owned = false;
  ~Output() {
    if (owned && f) std::fclose(f);
  }
};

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

int usage_error(const std::string& msg) {
  std::fprintf(stderr, "trifret: %s\n", msg.c_str());
  return 2;
}

}  // namespace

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

  std::string script_text;
  if (!cli.input_file.empty()) {
    std::ifstream in(cli.input_file, std::ios::binary);
    if (!in) return usage_error("cannot read input file " + cli.input_file);
    std::ostringstream s;
    s << in.rdbuf();
    script_text = s.str();
  }

  Output trace_out, report_out;
  if (!open_output(cli.trace, trace_out))
    return usage_error("cannot write trace file " + cli.trace);
  if (!open_output(cli.report, report_out))
    return usage_error("cannot write report file " + cli.report);

  std::unique_ptr<tf::Platform> platform;
  try {
    platform = tf::make_platform(cli, save_dir, options.assets_dir);
  } catch (const tf::UsageError& e) {
    return usage_error(e.what());
  }

  tf::Game game(*platform, options, trace_out.f);
  if (cli.until) {
    bool known = false;
    for (const auto& s : game.rt.screens()) known = known || s.name == *cli.until;
    if (!known) return usage_error("--until: no screen named '" + *cli.until + "'");
  }
  std::unique_ptr<tf::ScriptInput> script;
  try {
    script = std::make_unique<tf::ScriptInput>(tf::parse_script(script_text, game.rt));
  } catch (const tf::ScriptError& e) {
    return usage_error(e.what());
  }
  auto bot = game.extra_input;
  game.extra_input = [&](tf::InputFrame& in) {
    script->add_events(game.rt.frame_number(), game.rt, in);
    if (bot) bot(in);
  };

  tf::LoopLimits limits;
  limits.frames = cli.frames;
  limits.until = cli.until;
  if (cli.at_frame && (!limits.frames || *limits.frames > *cli.at_frame))
    limits.frames = cli.at_frame;
  try {
    game.start();
    tf::run_frames(game, limits);
  } catch (const tf::ScriptError& e) {
    trace_out.f ? std::fflush(trace_out.f) : 0;
    return usage_error(e.what());
  }
  game.trace.flush();
  if (report_out.f) {
    std::fputs(tf::make_report(game).c_str(), report_out.f);
    std::fputc('\n', report_out.f);
  }
  return 0;
}
