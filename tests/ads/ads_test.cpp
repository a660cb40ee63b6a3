// Advertisements: the banner held centred on the top edge, the interstitial requests on the menu
// screens, the unit identifiers from the settings file, and the house service behind them.
#include <gtest/gtest.h>

#include <cmath>

#include "ads/ad_settings.hpp"
#include "ads/agregar_banner.hpp"
#include "ads/interstitials.hpp"
#include "core/sounds.hpp"
#include "platform/common/house_ads.hpp"
#include "platform/headless/headless_renderer.hpp"
#include "tests/screens/menu_helpers.hpp"

namespace tf::test {
namespace {

// The banners the house service drew over the game in the last frame drawn (with recording on).
std::vector<DrawCall> banner_images(TestGame& t) {
  std::vector<DrawCall> out;
  for (const DrawCall& c : t.renderer().calls_named("image")) {
    if (c.text == "banner") out.push_back(c);
  }
  return out;
}

TEST(BannerTest, FirstPlacementUsesThePreBannerWidthAndTheNextFrameCentresIt) {
  TestGame t;
  t.start();
  HouseAds& ads = t.platform->house_ads();
  // Added at creation with the width the service gave before any banner existed (none).
  ASSERT_TRUE(ads.banner_shown());
  EXPECT_EQ(ads.banner_x(), 240);
  EXPECT_EQ(ads.banner_y(), 0);
  t.frame();
  EXPECT_EQ(ads.banner_x(), 240 - HouseAds::kBannerW / 2);
  EXPECT_EQ(ads.banner_y(), 0);

  // The device turned: centred again within one frame, and drawn over the game at that place, in
  // display pixels.
  ads.set_display_size(800, 480);
  t.renderer().set_recording(true);
  t.frame();
  EXPECT_EQ(ads.banner_x(), 400 - HouseAds::kBannerW / 2);
  auto* banner = static_cast<AgregarBanner*>(entity_named(t, "Agregar_Banner"));
  EXPECT_EQ(banner->posx, 240);
  EXPECT_EQ(banner->posy, 0);
  const auto images = banner_images(t);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].text, "banner");
  EXPECT_EQ(images[0].args[0], 400);  // centre of 240..560
  EXPECT_EQ(images[0].args[1], 25);
}

// On a phone: 320 x 50 points, so its text is as big as on any other app's banner, centred in the
// part of the display the notch leaves, upright and turned.
TEST(BannerTest, OnAPhoneItMeasuresInPointsAndKeepsClearOfTheNotch) {
  TestGame t;
  t.start();
  HouseAds& ads = t.platform->house_ads();
  struct Case {
    double w, h, left, top, right;
    double x, centre_x, centre_y;  // banner_x, and the centre of the image drawn
  } cases[] = {{780, 1688, 0, 94, 0, 70, 390, 144}, {1688, 780, 94, 0, 68, 443, 857, 50}};
  for (const Case& c : cases) {
    ads.set_display_size(c.w, c.h);
    ads.set_safe_insets(c.left, c.top, c.right);
    ads.set_pixels_per_point(2);
    t.renderer().set_recording(true);
    t.frame();
    EXPECT_EQ(ads.banner_width(), 640);
    EXPECT_EQ(ads.banner_x(), c.x);
    const auto images = banner_images(t);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].args[0], c.centre_x);
    EXPECT_EQ(images[0].args[1], c.centre_y);
    EXPECT_EQ(images[0].args[2], 2);
    EXPECT_EQ(images[0].args[3], 2);
  }
  // The interstitial, in the turned display: twice the banner, centred in the safe part.
  ads.init("unit");
  ads.load_interstitial();
  ads.advance(1000000);
  ads.show_interstitial();
  t.renderer().begin_frame();
  ads.draw_overlay(t.renderer());
  const auto images = t.renderer().calls_named("image");
  ASSERT_EQ(images.size(), 1u);  // the banner is not held over the interstitial's frame
  EXPECT_EQ(images[0].args[0], 94 + 1526 / 2);
  EXPECT_EQ(images[0].args[2], 4);
}

// Whether the overlay of the last frame drawn (with recording on) drew the banner, and where (its
// centre's x).
bool overlay_banner(TestGame& t, double* centre_x = nullptr) {
  for (const DrawCall& c : banner_images(t)) {
    if (c.args[2] == 1) {
      if (centre_x) *centre_x = c.args[0];
      return true;
    }
  }
  return false;
}

TEST(BannerTest, EveryMenuScreenKeepsItCentredAndThePlayScreenLeavesItOut) {
  TestGame t;
  t.write_save("[tutorial]\nhecho=1\n");
  t.start();
  t.renderer().set_recording(true);
  HouseAds& ads = t.platform->house_ads();
  tap(t, "btn_play");
  ASSERT_EQ(t.rt().screen().name, "room1");
  t.frame();
  EXPECT_EQ(ads.banner_x(), 80);
  tap(t, "FlechaDerecha");
  ads.set_display_size(600, 900);
  t.frame();
  EXPECT_EQ(t.rt().screen().name, "Menu2");
  EXPECT_EQ(ads.banner_x(), 140);

  double x = 0;
  EXPECT_TRUE(overlay_banner(t, &x));
  EXPECT_EQ(x, 300);

  // During play nothing holds it in place: it is not drawn over the play.
  t.song_length(12, 0.5);
  t.frame(down_on(t, "Miniatura12"));
  ASSERT_EQ(t.rt().screen().name, "room3");
  ads.set_display_size(480, 800);
  for (int i = 0; i < 5; ++i) {
    t.frame();
    ASSERT_EQ(t.rt().screen().name, "room3");
    EXPECT_FALSE(overlay_banner(t));
  }
  EXPECT_EQ(ads.banner_x(), 140);  // nor moved

  // The results screen brings it back, centred again, from its first frame drawn.
  for (int i = 0; i < 100 && t.rt().screen().name == "room3"; ++i) t.frame();
  ASSERT_EQ(t.rt().screen().name, "RoomResumen");
  t.frame();
  EXPECT_TRUE(overlay_banner(t, &x));
  EXPECT_EQ(x, 240);
}

// Runs a play of song 12 from page 2 to the results screen (recordings of the given length).
void play_song12_to_results(TestGame& t, double seconds) {
  t.song_length(12, seconds);
  t.frame(down_on(t, "Miniatura12"));
  ASSERT_EQ(t.rt().screen().name, "room3");
  for (int i = 0; i < 10000 && t.rt().screen().name == "room3"; ++i) t.frame();
  ASSERT_EQ(t.rt().screen().name, "RoomResumen");
}

// The interstitial waits a second once the results bar has grown: 30 frames at 30 a second.
constexpr int kASecondOfFrames = 30;

// Frames on the results screen until the interstitial shows (-1: not within the limit).
int frames_until_shown(TestGame& t, int limit = 400) {
  for (int i = 1; i <= limit; ++i) {
    t.frame();
    if (t.platform->house_ads().interstitial_showing()) return i;
  }
  return -1;
}

// The centre of the interstitial's close control, in screen units.
InputFrame close_control(PointerEvent::Kind kind) {
  InputFrame in;
  in.pointers.push_back({kind, 0, HouseAds::kCloseX1 + HouseAds::kCloseSize / 2,
                         HouseAds::kCloseY1 + HouseAds::kCloseSize / 2});
  return in;
}

TEST(InterstitialTest, LoadedFromTheTitleScreenShownOncePerPlayOnceTheResultsBarHasGrown) {
  TestGame t;
  t.write_save("[tutorial]\nhecho=1\n");
  t.start();
  HouseAds& ads = t.platform->house_ads();
  EXPECT_TRUE(ads.initialised());
  tap(t, "btn_play");
  t.frames(20);  // the house interstitial arrives half a second after the load request
  EXPECT_TRUE(ads.interstitial_loaded());
  tap(t, "FlechaDerecha");
  ASSERT_EQ(t.rt().screen().name, "Menu2");
  EXPECT_EQ(ads.interstitials_shown(), 0);

  // No hits: the bar is grown from the first frame, and the interstitial follows a second later.
  play_song12_to_results(t, 4);
  EXPECT_FALSE(ads.interstitial_showing());
  EXPECT_EQ(frames_until_shown(t), kASecondOfFrames + 1);
  EXPECT_EQ(ads.interstitials_shown(), 1);
  EXPECT_FALSE(ads.interstitial_loaded());  // the next one has been asked for

  // A retry's results screen shows the one loaded on the previous results screen; the play in
  // between never has one over it.
  t.frames(100);
  EXPECT_FALSE(ads.interstitial_showing());  // three seconds, then it closed by itself
  EXPECT_TRUE(ads.interstitial_loaded());
  tap(t, "recargar");
  ASSERT_EQ(t.rt().screen().name, "room3");
  for (int i = 0; i < 10000 && t.rt().screen().name == "room3"; ++i) {
    t.frame();
    if (t.rt().screen().name == "room3") {
      ASSERT_FALSE(ads.interstitial_showing()) << "over the play";
    }
  }
  EXPECT_EQ(t.rt().screen().name, "RoomResumen");
  EXPECT_GT(frames_until_shown(t), 0);
  EXPECT_EQ(ads.interstitials_shown(), 2);
}

TEST(InterstitialTest, ItWaitsUntilTheResultsBarHasGrownAndASecondHasPassed) {
  for (const double hits : {0.0, 30.0, 95.0}) {
    SCOPED_TRACE(hits);
    TestGame t;
    t.opts.first_screen = "RoomResumen";
    Game& g = t.make();
    g.G.colorMenu = 65280;
    g.G.Notas = 95;
    g.G.ContadorAciertos = hits;
    HouseAds& ads = t.platform->house_ads();
    ads.init("unit");
    ads.load_interstitial();
    ads.advance(500000);
    t.start();
    // The bar grows 2 units a frame to 400 / 95 x hits; the step after the frame that drew it
    // full starts the wait.
    const int grown = static_cast<int>(std::ceil(400.0 / 95 * hits / 2));
    EXPECT_EQ(frames_until_shown(t), grown + 1 + kASecondOfFrames);
  }
}

TEST(InterstitialTest, ItIsModalAndNeverOutlivesItsScreen) {
  TestGame t;
  t.enable_trace();
  t.write_save("[tutorial]\nhecho=1\n");
  t.start();
  HouseAds& ads = t.platform->house_ads();
  tap(t, "btn_play");
  t.frames(20);
  tap(t, "FlechaDerecha");
  play_song12_to_results(t, 4);
  ASSERT_GT(frames_until_shown(t), 0);
  EXPECT_EQ(t.trace_with({"ads.interstitial_open"}).size(), 1u);

  // Taps on the buttons under it, and the back key, reach nothing under it.
  const size_t clicks = t.trace_with({"audio.play", "snd_next"}).size();
  for (const char* button : {"recargar", "Menu", "Cerrar"}) tap(t, button);
  EXPECT_EQ(t.rt().screen().name, "RoomResumen");
  EXPECT_FALSE(t.rt().ended());
  EXPECT_EQ(t.trace_with({"audio.play", "snd_next"}).size(), clicks);
  EXPECT_TRUE(ads.interstitial_showing());

  // A finger put down while it shows stays its own until lifted, even once it has closed.
  t.frame(down_on(t, "Menu", 1));
  t.frame(close_control(PointerEvent::Kind::kDown));  // another finger on the close control
  EXPECT_TRUE(ads.interstitial_showing());
  t.frame(close_control(PointerEvent::Kind::kUp));
  EXPECT_FALSE(ads.interstitial_showing());
  EXPECT_EQ(t.trace_with({"ads.interstitial_close", "\"by\":\"input\""}).size(), 1u);
  t.frame(up_on(t, "Menu", 1));  // the first finger lifted over Menu, now that it has gone
  EXPECT_EQ(t.rt().screen().name, "RoomResumen");

  // Once it has closed, the screen is the player's again.
  tap(t, "Menu");
  EXPECT_EQ(t.rt().screen().name, "room1");
}

TEST(InterstitialTest, TheBackKeyClosesItAndTheEndOfItsScreenToo) {
  TestGame t;
  t.enable_trace();
  t.write_save("[tutorial]\nhecho=1\n");
  t.start();
  HouseAds& ads = t.platform->house_ads();
  tap(t, "btn_play");
  t.frames(20);
  tap(t, "FlechaDerecha");
  play_song12_to_results(t, 4);
  ASSERT_GT(frames_until_shown(t), 0);
  // Keys and pad buttons that act on the menus' focus reach nothing under it either.
  const size_t clicks = t.trace_with({"audio.play", "snd_next"}).size();
  for (const auto device : {ButtonEvent::Device::kKey, ButtonEvent::Device::kPad}) {
    for (const char* name : {"Return", "a", "Right", "dpright"}) {
      InputFrame in;
      in.buttons.push_back({device, true, name});
      t.frame(in);
      in.buttons[0].down = false;
      t.frame(in);
    }
  }
  EXPECT_EQ(t.rt().screen().name, "RoomResumen");
  EXPECT_EQ(t.trace_with({"audio.play", "snd_next"}).size(), clicks);
  EXPECT_TRUE(ads.interstitial_showing());
  t.frame(TestGame::back_key());
  EXPECT_FALSE(ads.interstitial_showing());
  EXPECT_EQ(t.rt().screen().name, "RoomResumen");  // the key was the interstitial's

  // Shown again and the screen left under it (nothing in the game does that while it is modal,
  // but nothing may leave it standing over the next screen either).
  t.frames(30);  // the next one loads
  ads.show_interstitial();
  ASSERT_TRUE(ads.interstitial_showing());
  t.rt().goto_screen("room1");
  t.frame();
  EXPECT_EQ(t.rt().screen().name, "room1");
  EXPECT_FALSE(ads.interstitial_showing());
}

TEST(InterstitialTest, AFastRetryLeavesBeforeItShowsAndNoneStandsOverThePlay) {
  TestGame t;
  t.write_save("[tutorial]\nhecho=1\n");
  t.start();
  HouseAds& ads = t.platform->house_ads();
  tap(t, "btn_play");
  t.frames(20);
  tap(t, "FlechaDerecha");
  play_song12_to_results(t, 4);
  t.frames(5);
  tap(t, "recargar");
  ASSERT_EQ(t.rt().screen().name, "room3");
  int frames = 0;
  for (; frames < 10000 && t.rt().screen().name == "room3"; ++frames) {
    ASSERT_FALSE(ads.interstitial_showing()) << "frame " << frames << " of the play";
    t.frame();
  }
  EXPECT_GT(frames, 100);
  EXPECT_TRUE(ads.interstitial_loaded());  // kept for a later results screen
}

TEST(InterstitialTest, AShowWithNothingLoadedShowsNothingAndTheGameRunsOn) {
  // Straight onto the results screen: nothing initialised, nothing loaded.
  TestGame t;
  t.opts.first_screen = "RoomResumen";
  t.start();
  HouseAds& ads = t.platform->house_ads();
  t.renderer().set_recording(true);
  for (int i = 0; i < 30; ++i) {
    t.frame();
    t.renderer().begin_frame();
    ads.draw_overlay(t.renderer());
    // Only the banner: no veil over the game, nothing enlarged.
    EXPECT_TRUE(t.renderer().calls_named("rect").empty());
    for (const DrawCall& c : t.renderer().calls_named("image")) EXPECT_EQ(c.args[2], 1);
  }
  EXPECT_EQ(ads.interstitials_shown(), 0);
  EXPECT_FALSE(ads.interstitial_showing());
  tap(t, "Menu");
  EXPECT_EQ(t.rt().screen().name, "room1");
}

TEST(HouseAdsTest, TheCloseControlStandsInTheDesignScreensCornerInsideTheSafeArea) {
  // A phone in portrait, 1080 x 2400 with a notch on top and a bar at the bottom: the design
  // screen fits 1080 x 1800 of the 2200 safe rows, centred in them.
  HouseAds ads;
  ads.set_display_size(1080, 2400);
  ads.set_safe_insets(0, 120, 0, 80);
  ads.init("unit");
  ads.load_interstitial();
  ads.advance(500000);
  ads.show_interstitial();
  HeadlessRenderer r;
  r.set_recording(true);
  r.begin_frame();
  ads.draw_overlay(r);
  const auto rects = r.calls_named("rect");
  ASSERT_EQ(rects.size(), 3u);
  const double k = 1080 / 480.0, top = 120 + (2200 - 1800) / 2;
  const double side = HouseAds::kCloseSize * k;
  EXPECT_EQ(rects[1].args, (std::vector<double>{1080 - side, top, 1080, top + side, 0}));
  // Where a tap on it lands in screen units, it closes the interstitial.
  for (const auto kind : {PointerEvent::Kind::kDown, PointerEvent::Kind::kUp}) {
    InputFrame in;
    in.pointers.push_back({kind, 0, 470, 10});
    ads.take_input(in);
    EXPECT_TRUE(in.pointers.empty());  // the interstitial's, not the game's
  }
  EXPECT_FALSE(ads.interstitial_showing());
}

TEST(HouseAdsTest, RequestsItCannotServeChangeNothing) {
  HouseAds ads;
  ads.load_interstitial();  // before init
  ads.advance(1000000);
  EXPECT_FALSE(ads.interstitial_loaded());
  ads.init("unit-a");
  ads.show_interstitial();  // nothing loaded
  EXPECT_FALSE(ads.interstitial_showing());
  ads.load_interstitial();
  ads.show_interstitial();  // still loading
  EXPECT_FALSE(ads.interstitial_showing());
  ads.advance(500000);
  ASSERT_TRUE(ads.interstitial_loaded());
  // A repeated initialisation keeps what was loaded.
  ads.init("unit-a");
  EXPECT_TRUE(ads.interstitial_loaded());
  ads.show_interstitial();
  EXPECT_TRUE(ads.interstitial_showing());
  {
    // Over the whole display: a veil, the house banner enlarged at the centre, and the close
    // control in the top-right corner of the design screen, here on a display twice as wide as
    // the design's shape.
    ads.set_display_size(1920, 1600);
    HeadlessRenderer r;
    r.set_recording(true);
    r.begin_frame();
    ads.draw_overlay(r);
    const auto rects = r.calls_named("rect");
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].args, (std::vector<double>{0, 0, 1920, 1600, 0}));
    const double right = 480 + 960, side = HouseAds::kCloseSize * 2;
    EXPECT_EQ(rects[1].args, (std::vector<double>{right - side, 0, right, side, 0}));
    EXPECT_EQ(rects[2].args, (std::vector<double>{right - side, 0, right, side, 1}));
    const auto images = r.calls_named("image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].args, (std::vector<double>{960, 800, 2, 2}));
    ASSERT_EQ(r.calls_named("text_2d").size(), 1u);
    EXPECT_EQ(r.calls_named("text_2d")[0].text, "X");
    ads.set_display_size(480, 800);
  }
  ads.show_interstitial();  // shown already, nothing loaded any more
  EXPECT_EQ(ads.interstitials_shown(), 1);
  ads.advance(3000000);
  EXPECT_FALSE(ads.interstitial_showing());

  // Moving a banner that does not exist, or adding one of an unknown size, does nothing.
  ads.move_banner(10, 10);
  ads.add_banner("b", 7, 10, 10);
  EXPECT_FALSE(ads.banner_shown());
  EXPECT_EQ(ads.banner_width(), 0);
  // Adding it again replaces it: one banner, at the last place.
  ads.add_banner("b", 1, 10, 0);
  ads.add_banner("b", 1, 80, 0);
  EXPECT_EQ(ads.banner_width(), 320);
  HeadlessRenderer r;
  r.set_recording(true);
  r.begin_frame();
  ads.draw_overlay(r);
  const auto images = r.calls_named("image");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].args[0], 80 + 160);
  // Not held in place since that overlay: left out of the next one, back once moved.
  r.begin_frame();
  ads.draw_overlay(r);
  EXPECT_TRUE(r.calls_named("image").empty());
  ads.move_banner(100, 0);
  r.begin_frame();
  ads.draw_overlay(r);
  ASSERT_EQ(r.calls_named("image").size(), 1u);
  EXPECT_EQ(r.calls_named("image")[0].args[0], 100 + 160);
}

struct SettingsCase {
  const char* file;  // settings.ini, or nullptr for none
  const char* interstitial;
  const char* banner;
};

class AdSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(AdSettingsTest, UnitsComeFromTheSettingsFileOrTheDefaults) {
  const SettingsCase& c = GetParam();
  TestGame t;
  if (c.file) std::ofstream(t.save / kSettingsFile) << c.file;
  t.start();
  const HouseAds& ads = t.platform->house_ads();
  EXPECT_EQ(ads.interstitial_unit(), c.interstitial);
  EXPECT_EQ(ads.banner_unit(), c.banner);
  // Only read: the game writes no settings file.
  if (!c.file) {
    EXPECT_FALSE(std::filesystem::exists(t.save / kSettingsFile));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AdSettingsTest,
    ::testing::Values(SettingsCase{nullptr, "trifret-house-interstitial", "trifret-house-banner"},
                      SettingsCase{
                          "[ads]\ninterstitial_unit = net/123-456\nbanner_unit=\"net/789\"\n",
                          "net/123-456", "net/789"},
                      SettingsCase{"[ads]\nbanner_unit=42\n", "trifret-house-interstitial", "42"},
                      SettingsCase{"[ads]\ninterstitial_unit=\nbanner_unit=  \n",
                                   "trifret-house-interstitial", "trifret-house-banner"},
                      SettingsCase{"[other]\ninterstitial_unit=x\n", "trifret-house-interstitial",
                                   "trifret-house-banner"}));

}  // namespace
}  // namespace tf::test
