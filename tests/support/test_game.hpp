// A whole game on the headless platform, in a fresh temporary folder, for tests. Its frames are
// the real frame loop's (step_frame), with the input a test gives as what the platform reports.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/assembly.hpp"
#include "core/frame_loop.hpp"
#include "core/game.hpp"
#include "platform/headless/headless_platform.hpp"
#include "songs/catalogue.hpp"

namespace tf::test {

inline std::filesystem::path temp_dir(const std::string& tag) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("trifret-" + tag + "-XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path(pattern);
}

// The headless platform, reporting the input a test queues, one InputFrame a frame (none when the
// queue is empty).
class ScriptedPlatform : public Platform {
 public:
  explicit ScriptedPlatform(HeadlessPlatform& inner) : inner_(inner) {}
  Renderer& renderer() override { return inner_.renderer(); }
  Audio& audio() override { return inner_.audio(); }
  IniStore& ini() override { return inner_.ini(); }
  AdService& ads() override { return inner_.ads(); }
  int64_t next_frame(double fps) override { return inner_.next_frame(fps); }
  InputFrame poll_input() override {
    if (input.empty()) return inner_.poll_input();
    InputFrame in = std::move(input.front());
    input.pop_front();
    return in;
  }
  void set_double_tap_is_right_click(bool on) override { inner_.set_double_tap_is_right_click(on); }
  void game_ended() override { inner_.game_ended(); }
  bool sounds_ready(std::span<const int> ids) override { return inner_.sounds_ready(ids); }
  std::filesystem::path cache_dir() const override { return inner_.cache_dir(); }
  void cache_written() override { inner_.cache_written(); }
  std::string system_language() const override { return language; }
  FileStore& files() override { return inner_.files(); }

  std::deque<InputFrame> input;
  std::string language;  // what the system says (none by default, as headless)

 private:
  HeadlessPlatform& inner_;
};

class TestGame {
 public:
  explicit TestGame(GameOptions options = {}, std::vector<int64_t> frame_us = {},
                    const std::string& tag = "game")
      : dir(temp_dir(tag)) {
    save = dir / "save";
    std::filesystem::create_directories(save);
    if (options.assets_dir.empty()) {
      options.assets_dir = dir / "assets";
      std::filesystem::create_directories(options.assets_dir / "charts");
    }
    assets = options.assets_dir;
    platform = std::make_unique<HeadlessPlatform>(save, std::move(frame_us));
    scripted = std::make_unique<ScriptedPlatform>(*platform);
    opts = options;
  }
  ~TestGame() {
    game.reset();
    if (trace_file) std::fclose(trace_file);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // A chart file in the test's assets folder.
  void write_chart(const std::string& name, const std::string& text) {
    std::ofstream(assets / "charts" / name) << text;
  }
  void write_save(const std::string& text) { std::ofstream(save / "Canciones.ini") << text; }
  // Gives both recordings of a catalogue row a length, so no sound files are needed.
  void song_length(int song, double seconds) {
    const SongRow* row = find_song(song);
    audio().set_length_us(row->pista, static_cast<int64_t>(seconds * 1e6));
    audio().set_length_us(row->guitarras, static_cast<int64_t>(seconds * 1e6));
  }

  Game& make() {
    game = std::make_unique<Game>(*scripted, opts, trace_file);
    assemble_game(*game);
    return *game;
  }
  // Call before start(): the trace goes to a temporary file read back by trace_lines().
  void enable_trace() { trace_file = std::tmpfile(); }
  std::vector<std::string> trace_lines() {
    std::vector<std::string> out;
    if (!trace_file) return out;
    std::fflush(trace_file);
    std::rewind(trace_file);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, trace_file)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      out.push_back(line);
    }
    std::fseek(trace_file, 0, SEEK_END);
    return out;
  }
  // Trace lines that contain every one of the given pieces.
  std::vector<std::string> trace_with(std::initializer_list<std::string> pieces) {
    std::vector<std::string> out;
    for (const auto& l : trace_lines()) {
      bool all = true;
      for (const auto& p : pieces) all = all && l.find(p) != std::string::npos;
      if (all) out.push_back(l);
    }
    return out;
  }
  Game& start() {
    if (!game) make();
    game->start();
    return *game;
  }
  // One iteration of the frame loop, in which the platform reports `in`.
  StepResult frame(const InputFrame& in = {}) {
    scripted->input.push_back(in);
    return step_frame(*game);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  static InputFrame down(int pointer, double x, double y) {
    InputFrame in;
    in.pointers.push_back({PointerEvent::Kind::kDown, pointer, x, y});
    return in;
  }
  static InputFrame up(int pointer, double x, double y) {
    InputFrame in;
    in.pointers.push_back({PointerEvent::Kind::kUp, pointer, x, y});
    return in;
  }
  static InputFrame back_key() {
    InputFrame in;
    in.keys.push_back(kKeyBack);
    return in;
  }

  HeadlessAudio& audio() { return platform->headless_audio(); }
  HeadlessRenderer& renderer() { return platform->headless_renderer(); }
  Runtime& rt() { return game->rt; }
  GameGlobals& G() { return game->G; }

  std::filesystem::path dir, save, assets;
  GameOptions opts;
  std::unique_ptr<HeadlessPlatform> platform;
  std::unique_ptr<ScriptedPlatform> scripted;  // what the game runs on: platform, with input
  std::unique_ptr<Game> game;
  std::FILE* trace_file = nullptr;
};

}  // namespace tf::test
