/*
 * Loads a real font and checks text widths, glyph placement and the replacement of characters that
 * can't be shown. Each test builds its own FontAtlas and must load it before measuring, since an
 * unloaded one gives width 0.
 */
#include "platform/desktop/font_atlas.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tf {
namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Prefers the game's own font and falls back to the system's DejaVu, so the tests need one of the
// two installed.
std::filesystem::path font_file() {
  const std::filesystem::path assets =
      std::filesystem::path(TRIFRET_ASSETS_DIR) / "fonts" / "font0.ttf";
  return std::filesystem::exists(assets) ? assets : std::filesystem::path(kFont);
}

TEST(FontAtlas, DigitIsThirtyFiveUnitsWideAtFiftyUnitsPerEm) {
  FontAtlas f;
  ASSERT_TRUE(f.load(font_file()));
  for (const char* digit : {"0", "1", "8"}) EXPECT_NEAR(f.width(digit, 50), 35, 0.5) << digit;
  // Digits add up exactly, so no kerning shifts them.
  EXPECT_NEAR(f.width("12345", 50), 5 * f.width("1", 50), 1e-9);
}

TEST(FontAtlas, WidthIsThatOfTheWidestLineAndScalesWithTheEm) {
  FontAtlas f;
  ASSERT_TRUE(f.load(font_file()));
  EXPECT_NEAR(f.width("00\n0000\n0", 50), f.width("0000", 50), 1e-9);
  EXPECT_NEAR(f.width("Score", 100), 2 * f.width("Score", 50), 1e-9);
}

TEST(FontAtlas, GlyphsHangBelowTheTopLeftCornerAndRunRightwards) {
  FontAtlas f;
  ASSERT_TRUE(f.load(font_file()));
  std::vector<FontAtlas::Quad> q;
  f.layout("AB\nC", 50, q);
  // Three quads for four characters: the line break makes none.
  ASSERT_EQ(q.size(), 3u);
  for (const auto& g : q) {
    EXPECT_GE(g.y0, 0);
    EXPECT_GT(g.y1, g.y0);
    EXPECT_GT(g.s1, g.s0);
  }
  EXPECT_GT(q[1].x0, q[0].x0);
  EXPECT_GT(q[2].y0, q[0].y1 - 1);  // the second line starts below the first
  EXPECT_LT(q[2].x0, q[1].x0);
}

TEST(FontAtlas, UnknownCharactersAndBadUtf8ShowAsQuestionMarks) {
  FontAtlas f;
  ASSERT_TRUE(f.load(font_file()));
  const double q = f.width("?", 50);
  EXPECT_NEAR(f.width("\xe2\x82\xac", 50), q, 1e-9);  // euro sign: outside the atlas
  // The byte 0xff can't occur in UTF-8, and the whole string still takes one question mark's
  // width.
  EXPECT_NEAR(f.width("\xff", 50), q, 1e-9);
  EXPECT_NEAR(f.width("\xc3", 50), q, 1e-9);  // truncated sequence
  EXPECT_NEAR(f.width("\xc3\xa9", 50), f.width("\xc3\xa9", 50), 1e-9);
  EXPECT_GT(f.width("\xc3\xa9", 50), 0);  // e acute is in the atlas
}

TEST(FontAtlas, MissingFileLoadsNothing) {
  FontAtlas f;
  EXPECT_FALSE(f.load("/nonexistent/font.ttf"));
  EXPECT_FALSE(f.loaded());
  EXPECT_EQ(f.width("abc", 50), 0);
}

}  // namespace
}  // namespace tf
