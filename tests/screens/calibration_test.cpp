// The calibration screen: the offset measured from taps along to the click, what is stored, and
// the ways in and out.
#include "screens/calibration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/click_track.hpp"
#include "core/sounds.hpp"
#include "screens/settings_panel.hpp"
#include "tests/screens/menu_helpers.hpp"

namespace tf::test {
namespace {

TEST(Calibration, TheOffsetIsTheMeanOfTheTapsNearTheirMedianAndDoubtfulOnesAreRefused) {
  using V = CalibrationVerdict;
  struct Case {
    const char* what;
    std::vector<double> taps;
    V verdict;
    CalibrationResult want;
  };
  std::vector<double> steady(16, 40.0), swinging, strays(14, -25.0), few(7, 10.0), uneven,
      two_clusters(8, 40.0);
  for (int i = 0; i < 12; ++i) swinging.push_back(i % 2 ? 50 : 30);
  strays.push_back(260);  // a click missed, taken by the next tap
  strays.push_back(-200);
  for (int i = 0; i < 16; ++i) uneven.push_back(i % 2 ? 110 : 0);
  two_clusters.insert(two_clusters.end(), 8, 250.0);
  two_clusters.push_back(400);
  // Strays on one side only: the middle of the taps' range, or the upper (lower) of the two
  // middle taps, would keep the strays (the middles are 0..50, the strays 115 ms beyond).
  std::vector<double> late_strays(7, 0.0), early_strays(6, -165.0);
  late_strays.insert(late_strays.end(), {10, 50, 50, 165, 165, 165, 165, 165, 165});
  early_strays.insert(early_strays.end(), {-50, -50, -10, 0, 0, 0, 0, 0, 0, 0});
  const double sd_one_sided = std::sqrt((7 * 11.0 * 11 + 1 + 2 * 39.0 * 39) / 9);
  const double sd_uneven = std::sqrt(16 * 55.0 * 55.0 / 15);
  const Case cases[] = {
      {"steady", steady, V::kStored, {16, 40, 0}},
      {"swinging", swinging, V::kStored, {12, 40, std::sqrt(12 * 100.0 / 11)}},
      {"two strays", strays, V::kStored, {14, -25, 0}},
      {"too few", few, V::kTooFew, {7, 10, 0}},
      {"none", {}, V::kTooFew, {0, 0, 0}},
      {"uneven", uneven, V::kUneven, {16, 55, sd_uneven}},
      {"most far from the median", two_clusters, V::kTooFew, {8, 250, 0}},
      {"strays all late", late_strays, V::kStored, {10, 11, sd_one_sided}},
      {"strays all early", early_strays, V::kStored, {10, -11, sd_one_sided}},
      {"nearly a click late", std::vector<double>(16, 420), V::kBetweenClicks, {16, 420, 0}},
      {"far too early", std::vector<double>(16, -120), V::kBetweenClicks, {16, -120, 0}},
      {"late, but clear of the next click", std::vector<double>(16, 395), V::kStored, {16, 395, 0}},
      {"early, but clear of the last click",
       std::vector<double>(16, -95),
       V::kStored,
       {16, -95, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CalibrationMeasure m = measure_taps(c.taps);
    EXPECT_EQ(m.verdict, c.verdict);
    EXPECT_EQ(m.result.taps, c.want.taps);
    EXPECT_NEAR(m.result.offset_ms, c.want.offset_ms, 1e-9);
    EXPECT_NEAR(m.result.spread_ms, c.want.spread_ms, 1e-9);
  }
}

TEST(Calibration, ATapBelongsToTheClickItFollowsUpToMostOfAClickLate) {
  // Clicks every 600 ms; a tap from 150 ms before a click to 150 ms before the next is that
  // click's. Taken against the nearest click, the 300 ms late tap read 300 ms early.
  const struct {
    double since_first_ms;
    int click;
    double offset_ms;
  } cases[] = {
      {0, 0, 0},           {-150, 0, -150},      {-151, -1, 449},      {449, 0, 449},
      {450, 1, -150},      {2400 + 267, 4, 267}, {2400 + 300, 4, 300}, {2400 + 310, 4, 310},
      {2400 - 40, 4, -40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since_first_ms);
    const TapOffset t = tap_offset(c.since_first_ms);
    EXPECT_EQ(t.click, c.click);
    EXPECT_NEAR(t.offset_ms, c.offset_ms, 1e-9);
  }
}

// The calibration screen on frames of 10 ms, so that every click falls on a frame.
struct CalibrationRun {
  explicit CalibrationRun(double lead_ms, const char* settings = nullptr)
      : t(calibrate_options(), {10000}, "calibration") {
    if (settings) std::ofstream(t.save / "settings.ini") << settings;
    t.audio().set_lead_us(static_cast<int64_t>(lead_ms * 1000));
    t.audio().set_length_us(kSndCalibrar, static_cast<int64_t>(click_seconds(kClicks) * 1e6));
    t.audio().set_length_us(kSndNext, 100000);
    t.enable_trace();
    t.start();
    t.frame();  // the first frame opens the calibration screen, which starts the click
    lead = lead_ms;
  }
  static GameOptions calibrate_options() {
    GameOptions o;
    o.calibrate = true;
    return o;
  }
  // Frames on until click k is heard `late_ms` ago, then a tap (or a lane's key).
  void tap(int k, double late_ms, bool by_key = false) {
    const double at_ms = std::round(lead + click_seconds(k) * 1000 + late_ms);
    while (now_ms() + 10 < at_ms) t.frame();
    InputFrame down = TestGame::down(0, 240, 500), up = TestGame::up(0, 240, 500);
    if (by_key) {
      down = up = {};
      down.buttons.push_back({ButtonEvent::Device::kKey, true, "G"});
      up.buttons.push_back({ButtonEvent::Device::kKey, false, "G"});
    }
    t.frame(down);
    t.frame(up);
  }
  // Frame n after the click started is at n * 10 ms.
  double now_ms() { return static_cast<double>(t.rt().frame_number() - 1) * 10; }
  void to_the_end() {
    while (!calibrador()->finished && t.rt().frame_number() < 3000) t.frame();
  }
  Calibrador* calibrador() { return static_cast<Calibrador*>(entity_named(t, "Calibrador")); }
  std::string settings() {
    std::ifstream in(t.save / "settings.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TestGame t;
  double lead = 0;
};

TEST(Calibration, TapsAlongToTheClickStoreTheirOffsetLessTheInputOffset) {
  struct Case {
    double lead_ms, input_offset_ms, late_ms;
    double stored;
  };
  const Case cases[] = {{0, 0, 40, 40},  {50, 0, 40, 40},  {30, 0, -20, -20},
                        {0, 30, 70, 40}, {0, 0, 270, 270}, {0, 0, 300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE("lead " + std::to_string(c.lead_ms) + " input " +
                 std::to_string(c.input_offset_ms) + " late " + std::to_string(c.late_ms));
    CalibrationRun run(c.lead_ms);
    ASSERT_EQ(run.t.rt().screen().name, kCalibrationScreen);
    run.t.game->timing.input_offset_ms = c.input_offset_ms;
    // Taps on the count-in do not count; nor does a second tap on one click.
    run.tap(1, 0);
    for (int k = kCountIn; k < kClicks; ++k) run.tap(k, c.late_ms, k % 2 == 1);  // half by key
    run.tap(kClicks - 1, c.late_ms + 100);
    run.to_the_end();
    const Calibrador* cal = run.calibrador();
    ASSERT_TRUE(cal->result);
    EXPECT_EQ(cal->result->taps, kClicks - kCountIn);
    EXPECT_NEAR(cal->result->offset_ms, c.late_ms, 1e-6);
    EXPECT_NEAR(cal->result->spread_ms, 0, 1e-6);
    EXPECT_EQ(run.t.game->timing.audio_offset_ms, c.stored);
    std::ostringstream line;
    line << "audio_offset_ms=" << c.stored << "\n";
    EXPECT_NE(run.settings().find(line.str()), std::string::npos) << run.settings();
  }
}

TEST(Calibration, EachTapCountsAtItsOwnTimeNotAtTheFrameThatTookIt) {
  // At 27 frames a second a frame is 37 ms: steady taps taken at their frames spread over it.
  // Each press says how long before its frame it came; half of them here by key.
  for (const bool stamped : {true, false}) {
    SCOPED_TRACE(stamped ? "stamped" : "at their frames");
    GameOptions o;
    o.calibrate = true;
    TestGame t(o, {37037}, "calibration27");
    t.audio().set_length_us(kSndCalibrar, static_cast<int64_t>(click_seconds(kClicks) * 1e6));
    t.start();
    t.frame();
    auto* cal = static_cast<Calibrador*>(entity_named(t, "Calibrador"));
    ASSERT_NE(cal, nullptr);
    for (int k = kCountIn; k < kClicks; ++k) {
      const double at_us = cal->start_us + click_seconds(k) * 1e6 + 40000;  // 40 ms late
      while (t.rt().clock_us() + 37037 < at_us) t.frame();
      const double age = stamped ? t.rt().clock_us() + 37037 - at_us : 0;
      InputFrame down, up;
      if (k % 2) {
        down.buttons.push_back({ButtonEvent::Device::kKey, true, "H", age});
        up.buttons.push_back({ButtonEvent::Device::kKey, false, "H"});
      } else {
        down.pointers.push_back({PointerEvent::Kind::kDown, 0, 200, 500, age});
        up.pointers.push_back({PointerEvent::Kind::kUp, 0, 200, 500});
      }
      t.frame(down);
      t.frame(up);
    }
    for (int i = 0; i < 3000 && !cal->finished; ++i) t.frame();
    ASSERT_EQ(cal->measure.result.taps, kClicks - kCountIn);
    if (stamped) {
      EXPECT_NEAR(cal->measure.result.offset_ms, 40, 1e-6);
      EXPECT_NEAR(cal->measure.result.spread_ms, 0, 1e-6);
      EXPECT_EQ(t.game->timing.audio_offset_ms, 40);
    } else {
      EXPECT_GT(cal->measure.result.spread_ms, 5);
    }
  }
}

TEST(Calibration, TooFewTapsChangeNothingAndTheRestOfTheSettingsStay) {
  const char* settings = "[ads]\nbanner_unit=my-banner\n[timing]\naudio_offset_ms=15\n";
  {
    CalibrationRun run(0, settings);
    run.t.game->timing.audio_offset_ms = 15;
    for (int k = kCountIn; k < kCountIn + kMinCalibrationTaps - 1; ++k) run.tap(k, 10);
    run.to_the_end();
    EXPECT_FALSE(run.calibrador()->result);
    EXPECT_EQ(run.t.game->timing.audio_offset_ms, 15);
    EXPECT_EQ(run.settings(), settings);
  }
  // Taps that do not follow the click: half a click off, or all over the place. Each says why.
  const struct {
    const char* what;
    double late_ms[2];  // odd and even clicks
    CalibrationVerdict verdict;
    const char* says;
  } refused[] = {
      {"between the clicks",
       {430, 430},
       CalibrationVerdict::kBetweenClicks,
       "The taps fell between the clicks"},
      {"unsteady", {0, 130}, CalibrationVerdict::kUneven, "too unsteady to tell"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    CalibrationRun run(0, settings);
    run.t.game->timing.audio_offset_ms = 15;
    for (int k = kCountIn; k < kClicks; ++k) run.tap(k, c.late_ms[k % 2]);
    run.to_the_end();
    run.t.renderer().set_recording(true);
    run.t.frame();
    EXPECT_EQ(run.calibrador()->measure.verdict, c.verdict);
    EXPECT_FALSE(run.calibrador()->result);
    EXPECT_EQ(run.t.game->timing.audio_offset_ms, 15);
    EXPECT_EQ(run.settings(), settings);
    bool said = false, nothing = false;
    for (const auto& call : run.t.renderer().calls_named("text_2d")) {
      said = said || call.text.find(c.says) != std::string::npos;
      nothing = nothing || call.text.find("Nothing was changed") != std::string::npos;
    }
    EXPECT_TRUE(said && nothing);
  }
  CalibrationRun run(0, settings);
  for (int k = kCountIn; k < kClicks; ++k) run.tap(k, -30);
  run.to_the_end();
  const std::string now = run.settings();
  EXPECT_NE(now.find("banner_unit=my-banner"), std::string::npos) << now;
  EXPECT_NE(now.find("audio_offset_ms=-30"), std::string::npos) << now;
}

TEST(Calibration, ReachedFromBesidePlayLeftByDoneOrTheBackKeyAndAgainStartsAnew) {
  TestGame t;
  t.audio().set_length_us(kSndNext, 100000);
  t.audio().set_length_us(kSndCalibrar, static_cast<int64_t>(click_seconds(kClicks) * 1e6));
  t.enable_trace();
  t.start();
  t.frame();
  ASSERT_EQ(t.rt().screen().name, "room0");
  tap(t, "btn_calibrar");
  ASSERT_EQ(t.rt().screen().name, kCalibrationScreen);
  EXPECT_EQ(t.G().Room, kCalibrationScreen);
  EXPECT_EQ(t.trace_with({"audio.play", "snd_next"}).size(), 1u);
  EXPECT_EQ(t.trace_with({"audio.play", "snd_calibrar"}).size(), 1u);
  // The back key in the middle of it: the title screen, the click stopped.
  t.frames(30);
  t.frame(TestGame::back_key());
  EXPECT_EQ(t.rt().screen().name, "room0");
  EXPECT_EQ(instances_of(t, kSndCalibrar), 0);

  // Once it is done: Again measures anew, Done leads back.
  tap(t, "btn_calibrar");
  auto* cal = static_cast<Calibrador*>(entity_named(t, "Calibrador"));
  for (int i = 0; i < 3000 && !cal->finished; ++i) t.frame();
  const auto at = [&](const Rect& r) {
    return TestGame::up(0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  };
  t.frame(at(Calibrador::kAgain));
  ASSERT_EQ(t.rt().screen().name, kCalibrationScreen);
  cal = static_cast<Calibrador*>(entity_named(t, "Calibrador"));
  EXPECT_FALSE(cal->finished);
  EXPECT_EQ(t.trace_with({"audio.play", "snd_calibrar"}).size(), 3u);
  for (int i = 0; i < 3000 && !cal->finished; ++i) t.frame();
  t.frame(at(Calibrador::kDone));
  EXPECT_EQ(t.rt().screen().name, "room0");
}

TEST(Calibration, KeysAndPadsMoveOverTheResultsButtonsAndActOnceTheTapsAreOver) {
  CalibrationRun run(0);
  for (int k = kCountIn; k < kClicks; ++k) run.tap(k, 20);
  run.to_the_end();
  ASSERT_TRUE(run.calibrador()->result);
  EXPECT_EQ(run.t.game->timing.audio_offset_ms, 20);
  InputFrame ret;
  ret.buttons.push_back({ButtonEvent::Device::kKey, true, "Return"});
  // A last press of a lane's pad button (also the confirm) right at the end acts on nothing.
  InputFrame a;
  a.buttons.push_back({ButtonEvent::Device::kPad, true, "a"});
  run.t.frame(a);
  EXPECT_EQ(run.t.rt().screen().name, kCalibrationScreen);
  run.t.frames(60);
  // From Done: Left to Again, Up to the nearest step, -1; its Return stores the offset moved.
  for (const char* k : {"Left", "Up"}) {
    InputFrame in;
    in.buttons.push_back({ButtonEvent::Device::kKey, true, k});
    run.t.frame(in);
  }
  run.t.frame(ret);
  EXPECT_EQ(run.t.game->timing.audio_offset_ms, 19);
  EXPECT_NE(run.settings().find("audio_offset_ms=19\n"), std::string::npos) << run.settings();
  // A touch on +10 moves it too.
  const Rect up10 = Calibrador::kUp10;
  run.t.frame(TestGame::down(0, up10.x1 + 5, up10.y1 + 5));
  run.t.frame(TestGame::up(0, up10.x1 + 5, up10.y1 + 5));
  EXPECT_EQ(run.t.game->timing.audio_offset_ms, 29);
  // The pad's d-pad and a: right to Done, which leads back.
  InputFrame right;
  right.buttons.push_back({ButtonEvent::Device::kPad, true, "dpdown"});
  run.t.frame(right);
  run.t.frame(a);
  EXPECT_EQ(run.t.rt().screen().name, "room0");
}

TEST(Calibration, FromTheSettingsScreenDoneAndTheBackKeyLeadBackThere) {
  TestGame t;
  t.audio().set_length_us(kSndNext, 100000);
  t.audio().set_length_us(kSndCalibrar, static_cast<int64_t>(click_seconds(kClicks) * 1e6));
  t.start();
  t.frame();
  tap(t, "btn_ajustes");
  ASSERT_EQ(t.rt().screen().name, "Ajustes");
  auto to_calibrate = [&] {
    const Rect tab = SettingsPanel::area(SettingsPanel::Id::kTabTiming);
    const Rect cal = SettingsPanel::area(SettingsPanel::Id::kCalibrate);
    for (const Rect& r : {tab, cal}) {
      t.frame(TestGame::down(0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2));
      t.frame(TestGame::up(0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2));
    }
    ASSERT_EQ(t.rt().screen().name, kCalibrationScreen);
  };
  to_calibrate();
  t.frame(TestGame::back_key());
  EXPECT_EQ(t.rt().screen().name, "Ajustes");
  to_calibrate();
  auto* cal = static_cast<Calibrador*>(entity_named(t, "Calibrador"));
  for (int i = 0; i < 3000 && !cal->finished; ++i) t.frame();
  const Rect done = Calibrador::kDone;
  t.frame(TestGame::up(0, done.x1 + 5, done.y1 + 5));
  EXPECT_EQ(t.rt().screen().name, "Ajustes");
  // The title screen's way in leads back to the title screen again.
  t.frame(TestGame::back_key());
  ASSERT_EQ(t.rt().screen().name, "room0");
  tap(t, "btn_calibrar");
  t.frame(TestGame::back_key());
  EXPECT_EQ(t.rt().screen().name, "room0");
}

}  // namespace
}  // namespace tf::test
