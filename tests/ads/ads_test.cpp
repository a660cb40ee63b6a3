// Advertisements: the banner held centred on the top edge, the interstitial requests on the menu
// screens, the unit identifiers from the settings file, and the house service behind them.
#include <gtest/gtest.h>

#include "ads/ad_settings.hpp"
#include "ads/agregar_banner.hpp"
#include "core/sounds.hpp"
#include "platform/common/house_ads.hpp"
#include "platform/headless/headless_renderer.hpp"
#include "tests/screens/menu_helpers.hpp"

namespace tf::test {
namespace {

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

  // The device turned: centred again within one frame.
  ads.set_display_size(800, 480);
  t.frame();
  EXPECT_EQ(ads.banner_x(), 400 - HouseAds::kBannerW / 2);
  auto* banner = static_cast<AgregarBanner*>(entity_named(t, "Agregar_Banner"));
  EXPECT_EQ(banner->posx, 240);
  EXPECT_EQ(banner->posy, 0);

  // Drawn over the game at that place, in display pixels.
  t.renderer().set_recording(true);
  t.renderer().begin_frame();
  ads.draw_overlay(t.renderer());
  const auto images = t.renderer().calls_named("image");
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
    t.frame();
    EXPECT_EQ(ads.banner_width(), 640);
    EXPECT_EQ(ads.banner_x(), c.x);
    t.renderer().set_recording(true);
    t.renderer().begin_frame();
    ads.draw_overlay(t.renderer());
    const auto images = t.renderer().calls_named("image");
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

// Whether the overlay of the frame just run draws the banner, and where (its centre's x).
bool overlay_banner(TestGame& t, double* centre_x = nullptr) {
  t.renderer().set_recording(true);
  t.renderer().begin_frame();
  t.platform->house_ads().draw_overlay(t.renderer());
  for (const DrawCall& c : t.renderer().calls_named("image")) {
    if (c.text == "banner" && c.args[2] == 1) {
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

  // The results screen brings it back, centred again.
  for (int i = 0; i < 100 && t.rt().screen().name == "room3"; ++i) t.frame();
  ASSERT_EQ(t.rt().screen().name, "RoomResumen");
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

TEST(InterstitialTest, LoadedFromTheTitleScreenShownOncePerPlayOnTheResultsScreen) {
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

  play_song12_to_results(t, 4);
  EXPECT_EQ(ads.interstitials_shown(), 1);
  EXPECT_TRUE(ads.interstitial_showing());
  EXPECT_FALSE(ads.interstitial_loaded());  // the next one has been asked for

  // A retry's results screen shows the one loaded on the previous results screen.
  t.frames(100);
  EXPECT_TRUE(ads.interstitial_loaded());
  tap(t, "recargar");
  ASSERT_EQ(t.rt().screen().name, "room3");
  for (int i = 0; i < 10000 && t.rt().screen().name == "room3"; ++i) {
    t.frame();
    if (t.rt().screen().name == "room3") {
      EXPECT_EQ(ads.interstitials_shown(), 1) << "shown during play";
    }
  }
  EXPECT_EQ(t.rt().screen().name, "RoomResumen");
  EXPECT_EQ(ads.interstitials_shown(), 2);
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
    // Over the whole display: a veil, and the house banner enlarged at the centre.
    HeadlessRenderer r;
    r.set_recording(true);
    r.begin_frame();
    ads.draw_overlay(r);
    const auto veil = r.calls_named("rect");
    ASSERT_EQ(veil.size(), 1u);
    EXPECT_EQ(veil[0].args, (std::vector<double>{0, 0, 480, 800, 0}));
    const auto images = r.calls_named("image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].args, (std::vector<double>{240, 400, 1.35, 1.35}));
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
