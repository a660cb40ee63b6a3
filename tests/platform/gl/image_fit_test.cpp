// Thumbnails: pictures scaled down to fit a box by averaging the area each output pixel covers.
#include "platform/gl/image_fit.hpp"

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(ImageFit, TheSizeFitsTheBoxKeepingTheShapeAndNeverGrows) {
  const struct {
    int w, h, max_w, max_h, out_w, out_h;
  } cases[] = {
      {256, 128, 240, 144, 240, 120}, {1024, 1024, 240, 144, 144, 144},
      {100, 50, 240, 144, 100, 50},   {1000, 1, 240, 144, 240, 1},
      {3, 900, 240, 144, 1, 144},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    fit_size(c.w, c.h, c.max_w, c.max_h, w, h);
    EXPECT_EQ(w, c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.out_h) << c.w << "x" << c.h;
  }
}

std::vector<uint8_t> picture(int w, int h, auto&& colour) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<uint8_t, 4> c = colour(x, y);
      std::copy(c.begin(), c.end(), &p[(static_cast<size_t>(y) * w + x) * 4]);
    }
  return p;
}

TEST(ImageFit, EachPixelIsTheAverageOfWhatItCovers) {
  // Columns of 0, 90 and 180 grey, two pixels each: three output columns of one grey each; at
  // half the width, the middle one straddles two and averages them.
  const auto src = picture(6, 2, [](int x, int) {
    const auto v = static_cast<uint8_t>(x / 2 * 90);
    return std::array<uint8_t, 4>{v, v, v, 255};
  });
  const Pixels third = fit_image(src.data(), 6, 2, 3, 1);
  ASSERT_EQ(third.w, 3);
  ASSERT_EQ(third.h, 1);
  EXPECT_EQ(third.rgba[0], 0);
  EXPECT_EQ(third.rgba[4], 90);
  EXPECT_EQ(third.rgba[8], 180);
  const Pixels smaller = fit_image(src.data(), 6, 2, 2, 2);  // a third of the size: 2 x 1
  ASSERT_EQ(smaller.w, 2);
  EXPECT_EQ(smaller.rgba[0], 30);   // 0, 0, 90
  EXPECT_EQ(smaller.rgba[4], 150);  // 90, 180, 180
  // Five pixels into two: the middle one counts half in each.
  const uint8_t row[] = {0,   0,   0,   255, 0,   0,   0,   255, 100, 100,
                         100, 255, 200, 200, 200, 255, 200, 200, 200, 255};
  const Pixels two = fit_image(row, 5, 1, 2, 1);
  ASSERT_EQ(two.w, 2);
  EXPECT_EQ(two.rgba[0], 20);   // (0 + 0 + 50) / 2.5
  EXPECT_EQ(two.rgba[4], 180);  // (50 + 200 + 200) / 2.5
}

TEST(ImageFit, SeeThroughPixelsDoNotDarkenTheColourTheyBorder) {
  // An opaque red pixel beside a fully see-through black one.
  const auto src = picture(2, 1, [](int x, int) {
    return x == 0 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
  });
  const Pixels one = fit_image(src.data(), 2, 1, 1, 1);
  EXPECT_EQ(one.rgba[0], 255);
  EXPECT_EQ(one.rgba[1], 0);
  EXPECT_EQ(one.rgba[3], 128);
}

}  // namespace
}  // namespace tf
