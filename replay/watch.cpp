#include "replay/watch.hpp"

#include <algorithm>
#include <cmath>

#include "core/controls.hpp"
#include "core/game.hpp"
#include "core/lanes.hpp"
#include "replay/build_id.hpp"
#include "replay/replay_platform.hpp"

namespace tf {

namespace {
constexpr int kWhite = 16777215;
constexpr int kLabelColour = 65535;  // yellow
// Under the score and combo above the neck, over the neck's far end.
constexpr double kBandTop = 124;

// How much later than the play asks for the song's recordings start here: the recording was laid
// out for its own device's lead and offset; a device heard sooner waits the difference.
int64_t wait_for(const Game& host, const Replay& r) {
  const double recorded =
      r.setting("lead_us").value_or(0) + r.setting("audio_offset_ms").value_or(0) * 1000;
  const double here =
      static_cast<double>(host.audio.lead_us()) + host.timing.audio_offset_ms * 1000;
  return static_cast<int64_t>(std::llround(std::max(0.0, recorded - here)));
}
}  // namespace

Watch::Watch(Game& host, const Replay& replay, std::function<void(Game&)> assemble) {
  other_build_ = replay.build != build_id();
  ReplaySetup setup;
  setup.assets_dir = host.options.assets_dir;
  setup.songs = &host.songs;
  setup.assemble = std::move(assemble);
  run_ = std::make_unique<ReplayRun>(replay, setup, &host.platform, wait_for(host, replay));
  run_->game().draw_over = [this](Renderer& r) { draw(r); };
}

StepResult Watch::step() {
  const StepResult r = run_->step();
  // The lanes held by their keys, from what the frame took.
  const auto [first, end] = run_->last_events();
  for (const ReplayEvent* e = first; e != end; ++e) {
    if (e->kind != ReplayEvent::Kind::kKey) continue;
    for (size_t lane = 0; lane < kLanes.size(); ++lane) {
      if (e->code == lane_down_code(kLanes[lane].lane)) key_held_[lane] = true;
      if (e->code == lane_up_code(kLanes[lane].lane)) key_held_[lane] = false;
    }
  }
  if (r == StepResult::kClosed) return r;
  if (run_->left()) {
    run_->leave();
    return StepResult::kEnded;
  }
  return r;
}

double Watch::fps() const {
  return 1e6 / static_cast<double>(std::max<int64_t>(1, run_->next_frame_us()));
}

void Watch::draw(Renderer& r) {
  Game& g = run_->game();
  if (g.G.Room != "Juego") return;
  r.set_alpha(1);
  // The player's taps, where they touched.
  r.set_colour(kWhite);
  for (const PointerState& p : g.rt.pointers()) {
    if (!p.held) continue;
    r.draw_rect_2d(p.x - 28, p.y - 28, p.x + 28, p.y + 28, true);
    r.draw_rect_2d(p.x - 6, p.y - 6, p.x + 6, p.y + 6, false);
  }
  // The lanes held by keys: their buttons framed.
  for (size_t lane = 0; lane < kLanes.size(); ++lane) {
    if (!key_held_[lane]) continue;
    const Entity* judge = g.rt.first(kLanes[lane].judge_type);
    if (!judge) continue;
    const Rect s = g.rt.world_shape(*judge);
    r.set_colour(kLanes[lane].ring_colour);
    r.draw_rect_2d(s.x1 + 4, s.y1 + 4, s.x2 - 4, s.y2 - 4, true);
    r.draw_rect_2d(s.x1 + 8, s.y1 + 8, s.x2 - 8, s.y2 - 8, true);
  }
  // What this is, in a thin band under the score's: the label, then the song's title.
  const std::string label =
      run_->game().texts(other_build_ ? "REPLAY - another build's: not verified" : "REPLAY");
  const std::string& title = run_->replay().title;
  const std::string gap = "   ";
  const double whole = r.text_width(label + (title.empty() ? "" : gap + title));
  const double scale = std::min(0.36, (kDesignWidth - 20) / std::max(1.0, whole));
  r.set_alpha(0.55);
  r.set_colour(0);
  r.draw_rect_2d(0, kBandTop, kDesignWidth, kBandTop + 24, false);
  r.set_alpha(1);
  const double x = kDesignWidth / 2 - whole * scale / 2;
  r.set_colour(kLabelColour);
  r.draw_text_2d(x, kBandTop + 2, label, scale);
  if (!title.empty()) {
    r.set_colour(kWhite);
    r.draw_text_2d(x + r.text_width(label + gap) * scale, kBandTop + 2, title, scale);
  }
}

}  // namespace tf
