// The offscreen platform: simulated frame durations, and the chosen frame written as PNG.
#include "platform/offscreen/offscreen_platform.hpp"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <filesystem>

namespace tf {
namespace {

namespace fs = std::filesystem;

class OffscreenPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory,
    // which TearDown deletes whole.
    dir_ = fs::temp_directory_path() / ("trifret_offscreen_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One frame as the frame loop runs it, the screen filled with the frame's own colour.
  static void frame(OffscreenPlatform& p, int colour) {
    // Counts the frame and must come once per drawn frame, so that the third call here is the
    // frame at_frame = 3 names.
    p.next_frame(30);
    Renderer& r = p.renderer();
    r.set_clear_colour(colour);
    r.begin_frame();
    r.begin_overlay();
    r.end_overlay();
    r.end_frame();
  }
  // Gives each frame its own colour, so a shot of the wrong frame shows: frame 3 passes 60, 195,
  // 7. Frames 0 to 12 keep every part within 0 to 255.
  static int colour_of(int frame) { return make_colour(frame * 20, 255 - frame * 20, 7); }

  fs::path dir_;
};

TEST_F(OffscreenPlatformTest, WritesTheChosenFrameOnceAsPng) {
  const fs::path png = dir_ / "shot.png";
  OffscreenOptions o;
  o.assets_dir = TRIFRET_ASSETS_DIR;
  o.save_dir = dir_;
  o.screenshot = png;
  o.at_frame = 3;
  OffscreenPlatform p(o);
  for (int f = 1; f <= 2; ++f) frame(p, colour_of(f));
  EXPECT_FALSE(fs::exists(png));
  frame(p, colour_of(3));
  ASSERT_TRUE(p.screenshot_written());
  for (int f = 4; f <= 5; ++f) frame(p, colour_of(f));  // later frames leave it alone

  int w = 0, h = 0, n = 0;
  stbi_uc* img = stbi_load(png.string().c_str(), &w, &h, &n, 4);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 800);
  const Rgb c = unpack_colour(colour_of(3));
  // Pixel indices of the top-left corner, column 240 of row 400, and the bottom-right corner;
  // times 4 because stbi_load was asked for four channels.
  for (const int i : {0, 480 * 400 + 240, 480 * 800 - 1}) {
    EXPECT_EQ(img[i * 4], c.r);
    EXPECT_EQ(img[i * 4 + 1], c.g);
    EXPECT_EQ(img[i * 4 + 2], c.b);
    EXPECT_EQ(img[i * 4 + 3], 255);
  }
  stbi_image_free(img);
  // The last drawn frame stays readable.
  const std::vector<uint8_t> px = p.last_frame_pixels();
  // Frame 5 has red 100, against 60 in the file.
  EXPECT_EQ(px[0], unpack_colour(colour_of(5)).r);
}

TEST_F(OffscreenPlatformTest, FramesLastAsListedTheLastRepeatingOrOneOverTheRate) {
  OffscreenOptions o;
  o.save_dir = dir_;
  o.frame_us = {1000, 50000};
  OffscreenPlatform listed(o);
  EXPECT_EQ(listed.next_frame(30), 1000);
  EXPECT_EQ(listed.next_frame(30), 50000);
  EXPECT_EQ(listed.next_frame(30), 50000);
  EXPECT_EQ(listed.frame(), 3u);
  // With the list empty the rate passed to each call decides: 1000000 / 27 = 37037.04, rounded to
  // 37037.
  o.frame_us.clear();
  OffscreenPlatform by_rate(o);
  EXPECT_EQ(by_rate.next_frame(30), 33333);
  EXPECT_EQ(by_rate.next_frame(27), 37037);
}

}  // namespace
}  // namespace tf
