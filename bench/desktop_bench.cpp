// The GL renderer's speed on the play screen of song 6: the CPU side of a frame of an autoplayed
// play moving through the song's densest passage (update, draw submission, the vertices of every
// drawing built, batched and handed to GL), and whole frames drawn by Mesa's
// software rasteriser (llvmpipe, LP_NUM_THREADS=2 unless set otherwise) at 480 x 800 during the
// song's densest passage: offscreen, in a window (needs a display: run under xvfb-run), and
// offscreen with one layer of the picture left out at a time, to see what each layer costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/assembly.hpp"
#include "core/game.hpp"
#include "core/sounds.hpp"
#include "core/type_ids.hpp"
#include "platform/common/mixer.hpp"
#include "platform/desktop/desktop_platform.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/offscreen/offscreen_platform.hpp"
#include "songs/catalogue.hpp"
#include "songs/song_start.hpp"

namespace {

namespace fs = std::filesystem;

// Before any GL context exists; a value given from outside wins.
[[maybe_unused]] const int kThreads = setenv("LP_NUM_THREADS", "2", 0);
constexpr int64_t kFrameUs = 33333;

fs::path save_dir() {
  return fs::temp_directory_path() / "trifret-bench-gl";
}

std::unique_ptr<tf::OffscreenPlatform> make_offscreen() {
  tf::OffscreenOptions o;
  o.assets_dir = TRIFRET_ASSETS_DIR;
  o.save_dir = save_dir();
  return std::make_unique<tf::OffscreenPlatform>(o);
}

// One window for the whole run: SDL takes the GL driver down with it.
tf::DesktopPlatform* window_platform(std::string& why) {
  static std::unique_ptr<tf::DesktopPlatform> platform;
  static std::string error;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
      error = "no display (run under xvfb-run -s '-screen 0 1280x1024x24')";
    } else {
      setenv("SDL_AUDIODRIVER", "dummy", 0);
      tf::DesktopOptions o;
      o.assets_dir = TRIFRET_ASSETS_DIR;
      o.save_dir = save_dir();
      try {
        platform = std::make_unique<tf::DesktopPlatform>(o);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
  }
  why = error;
  return platform.get();
}

// A play of song 6 on a platform that draws through the GL renderer.
struct Play {
  tf::Platform& platform;
  tf::GlRenderer* gl;  // none headless
  std::unique_ptr<tf::Game> game;

  Play(tf::Platform& p, tf::GlRenderer* r, bool autoplay = false) : platform(p), gl(r) {
    tf::GameOptions options;
    options.assets_dir = TRIFRET_ASSETS_DIR;
    options.autoplay = autoplay;
    game = std::make_unique<tf::Game>(platform, options);
    tf::assemble_game(*game);
    game->start();
    tf::IniciarCancion(*game, *tf::find_song(6));
    game->frame(kFrameUs, {});
  }
  int notes() const {
    return static_cast<int>(game->rt.count(tf::kNota) + game->rt.count(tf::kNota2) +
                            game->rt.count(tf::kNota3));
  }
  // Plays on, without drawing, until the given frame has been submitted.
  void play_to(int frame) {
    for (int f = 1; f < frame; ++f) game->frame(kFrameUs, {});
  }
  // Holds the play where it stands, as the tutorial halt does (nothing moves, both recordings
  // paused), but without the pause mask, which no play of song 6 shows.
  void hold() {
    tf::GameGlobals& g = game->G;
    g.pause = 1;
    if (g.Pista) game->audio.pause(*g.Pista);
    if (g.Guitarras) game->audio.pause(*g.Guitarras);
    game->rt.set_type_visible(tf::kMascara, false);
  }
  // One frame: update, submission, and the picture drawn and handed over as the frame loop does.
  void frame() {
    platform.poll_input();
    game->frame(kFrameUs, {});
    tf::Renderer& r = platform.renderer();
    r.begin_overlay();
    platform.ads().draw_overlay(r);
    r.end_overlay();
    r.end_frame();
  }
};

// The frame of song 6 with the most to draw: notes and fret bars in view (revealed, and not yet
// past the near end of the neck), found once by playing the song through headless.
int densest_frame() {
  static int frame = -1;
  if (frame >= 0) return frame;
  tf::HeadlessPlatform platform(save_dir());
  Play play(platform, nullptr);
  int best = 0;
  // Notes leave once they have passed the buttons; the last one gone ends the passage scan.
  for (int f = 1; play.notes() > 0 && play.game->rt.screen().name == "room3"; ++f) {
    play.game->frame(kFrameUs, {});
    int in_view = 0;
    for (int type : {tf::kNota, tf::kNota2, tf::kNota3, tf::kTrasto}) {
      play.game->rt.for_each(type, [&](tf::Entity& e) { in_view += e.visible && e.y < 800; });
    }
    if (in_view >= best) {
      best = in_view;
      frame = f;
    }
  }
  return frame;
}

double thread_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Frames either side of the densest one that the moving play goes through.
constexpr int kPassage = 45;

// An autoplayed play moving through the densest passage and round again, each iteration one
// frame as the frame loop makes it. The benchmark's CPU time is the game thread's for the whole
// frame (update, submission, the upload and draw calls, what of the driver runs there; not the
// software rasteriser's own threads); update_submission_us is the game's frame alone (update and
// draw submission, the thread's CPU time).
void BM_GlPlayFrameSubmissionAtSong6DensestPassage(benchmark::State& state) {
  const int target = densest_frame();
  auto platform = make_offscreen();
  std::unique_ptr<Play> play;
  const auto to_passage = [&] {
    play.reset();
    play = std::make_unique<Play>(*platform, &platform->gl_renderer(), true);
    for (int f = 1; f < target - kPassage; ++f) {
      play->game->audio.advance(kFrameUs);
      play->game->frame(kFrameUs, {});
    }
  };
  to_passage();
  int frame = 0;
  double update_s = 0;
  for (auto _ : state) {
    if (frame == 2 * kPassage) {
      state.PauseTiming();
      platform->finish();
      to_passage();
      frame = 0;
      state.ResumeTiming();
    }
    tf::Game& game = *play->game;
    const int64_t us = platform->next_frame(game.rt.fps());
    game.audio.advance(us);
    const tf::InputFrame in = platform->poll_input();
    const double t0 = thread_cpu_s();
    game.frame(us, in);
    update_s += thread_cpu_s() - t0;
    game.audio.end_frame();
    tf::Renderer& r = platform->renderer();
    r.begin_overlay();
    platform->ads().draw_overlay(r);
    r.end_overlay();
    r.end_frame();
    ++frame;
  }
  state.counters["notes"] = play->notes();
  state.counters["vertices"] = play->gl->last_frame_stats().vertices;
  state.counters["update_submission_us"] =
      benchmark::Counter(1e6 * update_s, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GlPlayFrameSubmissionAtSong6DensestPassage)->Unit(benchmark::kMicrosecond);

void report_frames(benchmark::State& state, const Play& play, int target) {
  const tf::GlRenderer::Stats s = play.gl->last_frame_stats();
  state.counters["frame"] = target;
  state.counters["triangles"] = s.triangles;
  state.counters["draw_calls"] = s.draw_calls;
  state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LlvmpipeFramesAtSong6DensestPassage(benchmark::State& state) {
  const int target = densest_frame();
  auto platform = make_offscreen();
  Play play(*platform, &platform->gl_renderer());
  play.play_to(target);
  play.hold();
  for (auto _ : state) {
    play.frame();
    platform->finish();
  }
  report_frames(state, play, target);
}
BENCHMARK(BM_LlvmpipeFramesAtSong6DensestPassage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same in a 480 x 800 window, the swap included.
void BM_WindowFramesAtSong6DensestPassage(benchmark::State& state) {
  const int target = densest_frame();
  std::string why;
  tf::DesktopPlatform* platform = window_platform(why);
  if (!platform) {
    state.SkipWithError(why.c_str());
    return;
  }
  Play play(*platform, &platform->gl_renderer());
  play.play_to(target);
  play.hold();
  for (auto _ : state) play.frame();
  report_frames(state, play, target);
  state.counters["width"] = platform->gl_renderer().display_width();
  state.counters["height"] = platform->gl_renderer().display_height();
}
BENCHMARK(BM_WindowFramesAtSong6DensestPassage)->Unit(benchmark::kMillisecond)->UseRealTime();

// What each layer of the play screen costs the software rasteriser: the densest passage drawn
// with one entity type's drawing switched off (0: nothing switched off).
const std::vector<int> kLayers = {
    0,
    tf::kFondoImagen,
    tf::kMastil,
    tf::kLimite,
    tf::kLine2,
    tf::kBase,
    tf::kTrasto,
    tf::kNota,
    tf::kNota2,
    tf::kNota3,
    tf::kCilindro,
    tf::kCilindro2,
    tf::kCilindro3,
    tf::kBar,
    tf::kBar2,
    tf::kBarAcierto,
    tf::kBotonPause,
    tf::kTiempo,
    tf::kPuntos,
    tf::kParticulas,
};

void BM_LlvmpipeFramesWithoutLayer(benchmark::State& state) {
  const int type = kLayers[static_cast<size_t>(state.range(0))];
  const int target = densest_frame();
  auto platform = make_offscreen();
  Play play(*platform, &platform->gl_renderer());
  play.play_to(target);
  play.hold();
  if (type != 0) play.game->rt.set_type_visible(type, false);
  for (auto _ : state) {
    play.frame();
    platform->finish();
  }
  report_frames(state, play, target);
  const tf::TypeInfo* info = play.game->rt.type_info(type);
  state.SetLabel(info ? "without " + info->name : "everything");
}
BENCHMARK(BM_LlvmpipeFramesWithoutLayer)
    ->DenseRange(0, static_cast<int>(kLayers.size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
