// A song start whose recordings are not on the device yet (the browser fetches them on demand):
// the way into the play screen waits, runs no frame meanwhile, and then enters the play screen
// exactly as it would have been entered at once; the back key calls the wait off.
#include <gtest/gtest.h>

#include <set>

#include "app/assembly.hpp"
#include "core/frame_loop.hpp"
#include "core/report.hpp"
#include "core/type_ids.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::ScriptedPlatform;
using test::TestGame;

// The headless platform, with recordings that arrive when the test says and scripted input.
class FetchingPlatform final : public ScriptedPlatform {
 public:
  using ScriptedPlatform::ScriptedPlatform;
  bool sounds_ready(std::span<const int> ids) override {
    asked.insert(ids.begin(), ids.end());
    for (int id : ids) {
      if (!here.count(id)) return false;
    }
    return true;
  }

  std::set<int> here;   // recordings on the device
  std::set<int> asked;  // every id the game asked about
};

constexpr int kSong = 4;
const char* kChart = "bpm 120\nfirst_beat 30\n1 30\n2 40\n3 50\n1 60\n2 70\n";

GameOptions on_page_one() {
  GameOptions o;
  o.first_screen = "room1";
  return o;
}

struct Visit {
  explicit Visit(bool recordings_here) : tg(on_page_one(), {}, "held") {
    tg.write_chart(std::string(find_song(kSong)->chart), kChart);
    tg.song_length(kSong, 20);
    platform = std::make_unique<FetchingPlatform>(*tg.platform);
    const SongRow& row = *find_song(kSong);
    if (recordings_here) platform->here = {row.pista, row.guitarras};
    tg.enable_trace();
    tg.game = std::make_unique<Game>(*platform, tg.opts, tg.trace_file);
    assemble_game(*tg.game);
    tg.start();
  }
  Game& game() { return *tg.game; }
  // The centre of the first entity of a type on the screen, where a finger would touch it.
  std::pair<double, double> centre(int type) {
    const Entity* e = tg.rt().first(type);
    EXPECT_NE(e, nullptr);
    const Rect r = tg.rt().world_shape(*e);
    return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
  }
  StepResult step(InputFrame in = {}) {
    platform->input.push_back(std::move(in));
    return step_frame(game());
  }

  TestGame tg;
  std::unique_ptr<FetchingPlatform> platform;
};

TEST(HeldEntry, TheSongStartWaitsForItsRecordingsThenEntersThePlayScreenAsAtOnce) {
  Visit at_once(true), waiting(false);
  const auto [tx, ty] = at_once.centre(kMiniatura + kSong - 1);
  const InputFrame press = TestGame::down(0, tx, ty), lift = TestGame::up(0, tx, ty);

  ASSERT_EQ(at_once.step(press), StepResult::kRan);
  ASSERT_EQ(at_once.tg.rt().screen().name, "room3");
  ASSERT_EQ(at_once.step(lift), StepResult::kRan);

  ASSERT_EQ(waiting.step(press), StepResult::kRan);
  const size_t trace_at_press = waiting.tg.trace_lines().size();
  // The finger comes off while the recordings are on their way; nothing of the game runs.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(waiting.step(i == 2 ? lift : InputFrame{}), StepResult::kWaiting) << i;
  }
  EXPECT_EQ(waiting.tg.rt().screen().name, "room1");
  EXPECT_EQ(waiting.tg.rt().frame_number(), 1u);
  EXPECT_EQ(waiting.tg.trace_lines().size(), trace_at_press);
  const SongRow& row = *find_song(kSong);
  EXPECT_EQ(waiting.platform->asked, (std::set<int>{row.pista, row.guitarras}));

  waiting.platform->here = {row.pista};  // one is not enough
  EXPECT_EQ(waiting.step(), StepResult::kWaiting);
  waiting.platform->here = {row.pista, row.guitarras};
  EXPECT_EQ(waiting.step(), StepResult::kRan);
  ASSERT_EQ(waiting.tg.rt().screen().name, "room3");
  EXPECT_EQ(waiting.tg.rt().frame_number(), 1u);
  EXPECT_EQ(waiting.step(), StepResult::kRan);  // the first frame of play, with the lifted finger
  // It was lifted six frames of song select (30 a second) before that frame began.
  const Runtime& rt = waiting.tg.rt();
  EXPECT_TRUE(rt.pointer(0).went_up);
  EXPECT_DOUBLE_EQ(rt.clock_us() - rt.pointer(0).up_us, 6 * 33333);

  for (int i = 0; i < 90; ++i) {
    at_once.step();
    waiting.step();
  }
  EXPECT_EQ(waiting.tg.trace_lines(), at_once.tg.trace_lines());
  EXPECT_EQ(make_report(waiting.game()), make_report(at_once.game()));
  EXPECT_FALSE(waiting.tg.rt().pointer(0).held);
}

TEST(HeldEntry, TheBackKeyCallsTheWaitOffAndThePageGoesOn) {
  Visit run(false);
  const auto [tx, ty] = run.centre(kMiniatura + kSong - 1);
  ASSERT_EQ(run.step(TestGame::down(0, tx, ty)), StepResult::kRan);
  ASSERT_TRUE(run.tg.rt().change_held());
  ASSERT_TRUE(run.tg.renderer().is_3d());  // song start switched it on
  EXPECT_EQ(run.step(TestGame::up(0, tx, ty)), StepResult::kWaiting);

  EXPECT_EQ(run.step(TestGame::back_key()), StepResult::kRan);
  EXPECT_FALSE(run.tg.rt().change_held());
  EXPECT_FALSE(run.tg.renderer().is_3d());
  // The key was the wait's: the page is still there, not the title screen it leads to.
  EXPECT_EQ(run.tg.rt().screen().name, "room1");
  EXPECT_EQ(run.step(), StepResult::kRan);
  EXPECT_EQ(run.tg.rt().frame_number(), 2u);
  EXPECT_EQ(run.tg.rt().screen().name, "room1");
  EXPECT_EQ(run.tg.G().Room, "Menu1");

  // Other screens never wait for recordings; the next back key is the page's own.
  run.step(TestGame::back_key());
  EXPECT_EQ(run.tg.rt().screen().name, "room0");
}

}  // namespace
}  // namespace tf
