// The GL renderer's speed on the play screen of song 6: the CPU side of a frame (update and draw
// submission, the vertices of every drawing built and batched), and whole frames drawn by Mesa's
// software rasteriser (llvmpipe, LP_NUM_THREADS=2 unless set otherwise) at 480 x 800 during the
// song's densest passage.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/game.hpp"
#include "core/sounds.hpp"
#include "core/type_ids.hpp"
#include "platform/common/mixer.hpp"
#include "platform/desktop/offscreen_platform.hpp"
#include "songs/catalogue.hpp"
#include "songs/song_start.hpp"

namespace {

namespace fs = std::filesystem;

// Before any GL context exists; a value given from outside wins.
[[maybe_unused]] const int kThreads = setenv("LP_NUM_THREADS", "2", 0);
constexpr int64_t kFrameUs = 33333;

struct Play {
  std::unique_ptr<tf::OffscreenPlatform> platform;
  std::unique_ptr<tf::Game> game;

  Play() {
    tf::OffscreenOptions o;
    o.assets_dir = TRIFRET_ASSETS_DIR;
    o.save_dir = fs::temp_directory_path() / "trifret-bench-gl";
    platform = std::make_unique<tf::OffscreenPlatform>(o);
    tf::GameOptions options;
    options.assets_dir = o.assets_dir;
    game = std::make_unique<tf::Game>(*platform, options);
    const tf::SongRow& row = *tf::find_song(6);
    platform->headless_audio().set_length_us(row.pista, 3600000000LL);
    platform->headless_audio().set_length_us(row.guitarras, 3600000000LL);
    game->start();
    tf::IniciarCancion(*game, row);
    game->frame(kFrameUs, {});
  }
  int notes() const {
    return static_cast<int>(game->rt.count(tf::kNota) + game->rt.count(tf::kNota2) +
                            game->rt.count(tf::kNota3));
  }
  // Draws the frame the game has just submitted, as the frame loop does, and waits for it.
  void present() {
    tf::Renderer& r = platform->renderer();
    r.begin_overlay();
    platform->ads().draw_overlay(r);
    r.end_overlay();
    r.end_frame();
    platform->finish();
  }
};

// The frame of song 6 whose drawing has the most vertices (the most notes in view), found once
// by playing the song through without drawing.
int densest_frame() {
  static int frame = -1;
  if (frame >= 0) return frame;
  Play play;
  int best = 0;
  // Notes leave once they have passed the buttons; the last one gone ends the passage scan.
  for (int f = 1; play.notes() > 0 && play.game->rt.screen().name == "room3"; ++f) {
    play.game->frame(kFrameUs, {});
    const int v = play.platform->gl_renderer().pending_vertices();
    if (v > best) {
      best = v;
      frame = f;
    }
  }
  return frame;
}

void BM_GlPlayFrameSubmissionWithAllSong6Notes(benchmark::State& state) {
  Play play;
  // Held as the tutorial halt holds it, so every iteration sees all the notes.
  play.game->G.pause = 1;
  for (auto _ : state) play.game->frame(kFrameUs, {});
  state.counters["notes"] = play.notes();
  state.counters["vertices"] = play.platform->gl_renderer().pending_vertices();
}
BENCHMARK(BM_GlPlayFrameSubmissionWithAllSong6Notes)->Unit(benchmark::kMicrosecond);

void BM_GlPlayFrameSubmissionAtSong6DensestPassage(benchmark::State& state) {
  const int target = densest_frame();
  Play play;
  for (int f = 1; f < target; ++f) play.game->frame(kFrameUs, {});
  play.game->G.pause = 1;
  for (auto _ : state) play.game->frame(kFrameUs, {});
  state.counters["notes"] = play.notes();
  state.counters["vertices"] = play.platform->gl_renderer().pending_vertices();
}
BENCHMARK(BM_GlPlayFrameSubmissionAtSong6DensestPassage)->Unit(benchmark::kMicrosecond);

void BM_LlvmpipeFramesAtSong6DensestPassage(benchmark::State& state) {
  const int target = densest_frame();
  Play play;
  for (int f = 1; f < target; ++f) play.game->frame(kFrameUs, {});
  play.game->G.pause = 1;  // stay in the passage
  for (auto _ : state) {
    play.game->frame(kFrameUs, {});
    play.present();
  }
  const tf::GlRenderer::Stats s = play.platform->gl_renderer().last_frame_stats();
  state.counters["frame"] = target;
  state.counters["triangles"] = s.triangles;
  state.counters["draw_calls"] = s.draw_calls;
  state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LlvmpipeFramesAtSong6DensestPassage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our mixer decoding and mixing song 6's two recordings, one device buffer (512 frames) at a
// time, as the sound callback does.
void BM_MixerSong6BothTracks(benchmark::State& state) {
  const fs::path assets = TRIFRET_ASSETS_DIR;
  const tf::SongRow& row = *tf::find_song(6);
  if (!fs::exists(assets / tf::sound_file(row.pista))) {
    state.SkipWithError("song 6's recordings are not generated");
    return;
  }
  tf::Mixer mixer(44100);
  for (int id : {row.pista, row.guitarras})
    mixer.register_sound(id, (assets / tf::sound_file(id)).string());
  std::vector<float> out(tf::Mixer::kChunkFrames * 2);
  const auto start = [&] {
    mixer.stop_all();
    mixer.play(row.pista, tf::kSoundPriority);
    mixer.play(row.guitarras, tf::kSoundPriority);
    mixer.commit();
  };
  start();
  for (auto _ : state) {
    if (!mixer.is_playing(row.pista)) start();
    mixer.render(out.data(), tf::Mixer::kChunkFrames);
    benchmark::DoNotOptimize(out.data());
  }
  // Seconds of sound made per second of work.
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(tf::Mixer::kChunkFrames) / 44100.0,
                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixerSong6BothTracks)->Unit(benchmark::kMicrosecond);

// Starting a recording opens its file and reads its headers on the game's thread.
void BM_MixerStartSong6Tracks(benchmark::State& state) {
  const fs::path assets = TRIFRET_ASSETS_DIR;
  const tf::SongRow& row = *tf::find_song(6);
  if (!fs::exists(assets / tf::sound_file(row.pista))) {
    state.SkipWithError("song 6's recordings are not generated");
    return;
  }
  tf::Mixer mixer(44100);
  for (int id : {row.pista, row.guitarras})
    mixer.register_sound(id, (assets / tf::sound_file(id)).string());
  for (auto _ : state) {
    mixer.play(row.pista, tf::kSoundPriority);
    mixer.play(row.guitarras, tf::kSoundPriority);
    mixer.stop_all();
  }
}
BENCHMARK(BM_MixerStartSong6Tracks)->Unit(benchmark::kMicrosecond);

}  // namespace
