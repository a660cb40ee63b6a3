#include "platform/gl/font_atlas.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tf {
namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::filesystem::path font_file() {
  const std::filesystem::path assets =
      std::filesystem::path(TRIFRET_ASSETS_DIR) / "fonts" / "font0.ttf";
  return std::filesystem::exists(assets) ? assets : std::filesystem::path(kFont);
}

TEST(FontAtlas, DigitIsThirtyFiveUnitsWideAtFiftyUnitsPerEm) {
  FontAtlas f;
  ASSERT_TRUE(f.load(font_file()));
  for (const char* digit : {"0", "1", "8"}) EXPECT_NEAR(f.width(digit, 50), 35, 0.5) << digit;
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

// ---- Damaged fonts: the rasteriser trusts every offset, so each must be refused before it.

std::vector<unsigned char> bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void put16(std::vector<unsigned char>& d, size_t at, unsigned v) {
  d[at] = static_cast<unsigned char>(v >> 8);
  d[at + 1] = static_cast<unsigned char>(v);
}
void put32(std::vector<unsigned char>& d, size_t at, uint32_t v) {
  put16(d, at, v >> 16);
  put16(d, at + 2, v & 0xffff);
}
uint32_t get32(const std::vector<unsigned char>& d, size_t at) {
  return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}
// Where a table's directory record, and the table itself, start.
size_t record_of(const std::vector<unsigned char>& d, const char* tag) {
  const size_t n = size_t(d[4]) << 8 | d[5];
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(&d[12 + 16 * i], tag, 4) == 0) return 12 + 16 * i;
  ADD_FAILURE() << "no " << tag;
  return 0;
}
size_t table_of(const std::vector<unsigned char>& d, const char* tag) {
  return get32(d, record_of(d, tag) + 8);
}

TEST(FontAtlas, DamagedFontsLoadNothingAndSayWhy) {
  // A small font of our own (the fuzzer's seed): glyph 1 a square for '0'-'9', glyph 2 a
  // component of it for '?', glyph 3 a triangle for 'A'.
  const auto tiny =
      bytes_of(std::filesystem::path(TRIFRET_SOURCE_DIR) / "fuzz" / "corpus" / "font" / "tiny.ttf");
  ASSERT_FALSE(tiny.empty());
  const auto real = bytes_of(font_file());
  const auto glyph = [&](std::vector<unsigned char>& d, int g) {
    const size_t loca = table_of(d, "loca");
    return table_of(d, "glyf") + 2 * (size_t(d[loca + 2 * g]) << 8 | d[loca + 2 * g + 1]);
  };
  using Edit = std::function<void(std::vector<unsigned char>&)>;
  const struct {
    const char* what;
    std::vector<unsigned char> base;
    Edit edit;
  } cases[] = {
      {"4 KiB of zeros", std::vector<unsigned char>(4096, 0), nullptr},
      {"4 KiB of garbage",
       {},
       [](auto& d) {
         d.resize(4096);
         uint32_t x = 12345;
         for (auto& b : d) b = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 16);
       }},
      {"the real font cut to 4 KiB", real, [](auto& d) { d.resize(4096); }},
      {"the real font cut in its glyphs", real, [](auto& d) { d.resize(d.size() / 2); }},
      {"a table directory longer than the file", tiny, [](auto& d) { put16(d, 4, 0x4000); }},
      {"a table past the end", tiny,
       [](auto& d) { put32(d, record_of(d, "cmap") + 8, static_cast<uint32_t>(d.size())); }},
      {"a character map of a format we do not read", tiny,
       [](auto& d) { put16(d, table_of(d, "cmap") + 12, 2); }},
      {"a character map search that leaves its table", tiny,
       [](auto& d) { put16(d, table_of(d, "cmap") + 12 + 12, 0xfff0); }},
      {"a character mapped to a glyph the font lacks", tiny,
       [](auto& d) { put16(d, table_of(d, "maxp") + 4, 2); }},
      {"glyph locations past the glyph table", tiny,
       [](auto& d) { put16(d, table_of(d, "loca") + 2 * 4, 0x7000); }},
      {"a glyph that is its own component", tiny, [&](auto& d) { put16(d, glyph(d, 2) + 12, 2); }},
      {"a glyph whose points run past its data", tiny,
       [&](auto& d) { put16(d, glyph(d, 1) + 10, 0xfff0); }},
      {"a glyph's box inside out", tiny, [&](auto& d) { put16(d, glyph(d, 1) + 6, 0x8000); }},
      {"no glyph metrics", tiny, [](auto& d) { put16(d, table_of(d, "hhea") + 34, 0); }},
      {"zero units per em", tiny, [](auto& d) { put16(d, table_of(d, "head") + 18, 0); }},
  };
  const auto dir =
      std::filesystem::temp_directory_path() / ("trifret-font-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The seed itself is a font we can use.
    std::ofstream(dir / "ok.ttf", std::ios::binary)
        .write(reinterpret_cast<const char*>(tiny.data()),
               static_cast<std::streamsize>(tiny.size()));
    FontAtlas f;
    EXPECT_TRUE(f.load(dir / "ok.ttf"));
    EXPECT_GT(f.width("0?A", 50), 0);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> d = c.base;
    if (c.edit) c.edit(d);
    std::ofstream(dir / "bad.ttf", std::ios::binary)
        .write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    FontAtlas f;
    std::string why;
    EXPECT_FALSE(f.load(dir / "bad.ttf", &why));
    EXPECT_FALSE(f.loaded());
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(f.width("0", 50), 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tf
