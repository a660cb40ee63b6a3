// The PNG reader as the renderer uses it: every format read to its last byte, and files made to
// exhaust memory read within what the picture needs.
#include "platform/gl/png_file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gl/guarded_png.h"
#include "tests/platform/gl/png_fixture.hpp"

namespace tf {
namespace {

using testing::Bytes;
using testing::PngBuilder;
using testing::ZlibBuilder;

// One picture to build and check. Colour is the PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey
// with alpha, 6 RGBA; depth is bits per sample. No pixels are kept here: raw_rows and expected
// both compute them through sample, so the file and the expected result can't drift apart.
struct Format {
  const char* name;
  int colour, depth, interlace;
  uint32_t w, h;
};

// Samples stored per pixel. Palette pictures share the default with grey, since a pixel holds just
// one index.
int channels(int colour) {
  switch (colour) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// A fixed pattern that depends on column, row and channel, so a swapped channel or a shifted row
// shows up. At 16 bits, multiplying by 257 copies the low byte into the high one, and values past
// 255 make the two bytes differ: v = 583 (0x247) gives 0x4947, so taking the wrong byte is
// noticed.
unsigned sample(const Format& f, uint32_t x, uint32_t y, int c) {
  const unsigned v = x * 37u + y * 11u + static_cast<unsigned>(c) * 53u + 5u;
  return f.depth == 16 ? (v * 257u) & 0xffffu : v & ((1u << f.depth) - 1u);
}

// Valid for i from 0 to 15: entry 15 is 240, 15, 105, and i = 16 would wrap the first two
// channels.
std::array<unsigned char, 3> palette_entry(unsigned i) {
  return {static_cast<unsigned char>(i * 16), static_cast<unsigned char>(255 - i * 16),
          static_cast<unsigned char>(i * 7)};
}

// What the reader gives for a sample: 8 bits, low depths scaled up, 16 bits cut to their top.
unsigned char eight_bits(const Format& f, unsigned s) {
  if (f.depth == 16) return static_cast<unsigned char>(s >> 8);
  // The division is exact for depths 1, 2, 4 and 8, giving factors 255, 85, 17 and 1, so the
  // largest sample becomes 255: a 4-bit 9 turns into 153.
  return static_cast<unsigned char>(s * (255u / ((1u << f.depth) - 1u)));
}

std::array<unsigned char, 4> expected(const Format& f, uint32_t x, uint32_t y) {
  // A palette sample is an index, so it is looked up and must not be scaled by eight_bits.
  if (f.colour == 3) {
    const auto p = palette_entry(sample(f, x, y, 0));
    return {p[0], p[1], p[2], 255};
  }
  const int n = channels(f.colour);
  std::array<unsigned char, 4> v{};
  for (int c = 0; c < n; ++c) v[static_cast<size_t>(c)] = eight_bits(f, sample(f, x, y, c));
  // One or two channels mean grey, repeated into red, green and blue; the second, if there is one,
  // is the alpha.
  if (n <= 2) return {v[0], v[0], v[0], n == 2 ? v[1] : static_cast<unsigned char>(255)};
  return {v[0], v[1], v[2], n == 4 ? v[3] : static_cast<unsigned char>(255)};
}

// The rows the file holds before they are compressed: a filter byte (none) and packed samples,
// the whole picture or its seven interlaced passes.
Bytes raw_rows(const Format& f) {
  // First column and row of each interlaced pass, then the steps between its columns and rows.
  // Together the seven passes visit each pixel once.
  static const int xo[] = {0, 4, 0, 2, 0, 1, 0}, yo[] = {0, 0, 4, 0, 2, 0, 1};
  static const int xs[] = {8, 8, 4, 4, 2, 2, 1}, ys[] = {8, 8, 8, 4, 4, 2, 2};
  Bytes out;
  const int n = channels(f.colour);
  for (int p = 0; p < (f.interlace ? 7 : 1); ++p) {
    const uint32_t x0 = f.interlace ? xo[p] : 0, y0 = f.interlace ? yo[p] : 0;
    const uint32_t dx = f.interlace ? xs[p] : 1, dy = f.interlace ? ys[p] : 1;
    // A pass without pixels adds nothing, not even filter bytes. In a 1 x 1 picture only the first
    // pass has a pixel; without this check the second, starting at column 4 of row 0, would add a
    // stray filter byte.
    if (x0 >= f.w || y0 >= f.h) continue;
    for (uint32_t y = y0; y < f.h; y += dy) {
      out.push_back(0);
      unsigned acc = 0;
      int fill = 0;
      for (uint32_t x = x0; x < f.w; x += dx) {
        for (int c = 0; c < n; ++c) {
          const unsigned s = sample(f, x, y, c);
          if (f.depth == 16) {
            out.push_back(static_cast<unsigned char>(s >> 8));
            out.push_back(static_cast<unsigned char>(s));
          } else if (f.depth == 8) {
            out.push_back(static_cast<unsigned char>(s));
          } else {
            // Low-depth samples are packed with the leftmost pixel in the highest bits. Depths 1,
            // 2 and 4 divide 8, so fill reaches 8 exactly.
            acc = (acc << f.depth) | s;
            fill += f.depth;
            if (fill == 8) {
              out.push_back(static_cast<unsigned char>(acc));
              acc = 0;
              fill = 0;
            }
          }
        }
      }
      // Each row ends on a whole byte, its leftover bits moved to the top. Eleven 4-bit samples
      // fill five bytes and leave 4 bits, shifted up by 4.
      if (fill > 0) out.push_back(static_cast<unsigned char>(acc << (8 - fill)));
    }
  }
  return out;
}

Bytes png_of(const Format& f, const Bytes& zlib) {
  PngBuilder b;
  b.ihdr(f.w, f.h, f.depth, f.colour, f.interlace);
  if (f.colour == 3) {
    Bytes pal;
    // Sixteen entries cover every index that a depth of up to 4 bits can hold.
    for (unsigned i = 0; i < 16; ++i)
      for (unsigned char c : palette_entry(i)) pal.push_back(c);
    b.chunk("PLTE", pal);
  }
  return b.chunk("IDAT", zlib).end();
}

std::optional<PngPixels> decode(const Bytes& png, std::string* why) {
  return decode_png({png.data(), png.size()}, kMaxImagePixels, why);
}

TEST(PngFile, EveryFormatIsReadToItsLastByteAndNotOneBeyond) {
  const Format formats[] = {
      {"rgba 8", 6, 8, 0, 7, 5},
      {"rgb 8 interlaced", 2, 8, 1, 13, 11},
      {"grey 1 interlaced", 0, 1, 1, 19, 9},
      {"grey-alpha 16", 4, 16, 0, 3, 4},
      {"rgb 16 interlaced", 2, 16, 1, 9, 17},
      {"palette 4", 3, 4, 0, 11, 3},
      {"palette 2 interlaced", 3, 2, 1, 1, 1},
      {"grey 4 interlaced", 0, 4, 1, 5, 2},
  };
  for (const Format& f : formats) {
    for (bool extra : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (extra ? ", one byte more" : ""));
      ZlibBuilder z;
      z.stored(raw_rows(f));
      // The surplus byte goes inside the same compressed stream, so the picture must still decode
      // the same, with only extra_data changed.
      if (extra) z.stored({0});
      std::string why;
      const auto px = decode(png_of(f, z.end()), &why);
      ASSERT_TRUE(px) << why;
      ASSERT_EQ(px->w, static_cast<int>(f.w));
      ASSERT_EQ(px->h, static_cast<int>(f.h));
      EXPECT_EQ(px->extra_data, extra);
      for (uint32_t y = 0; y < f.h; ++y) {
        for (uint32_t x = 0; x < f.w; ++x) {
          const unsigned char* got = px->rgba.get() + (y * f.w + x) * 4;
          const auto want = expected(f, x, y);
          ASSERT_EQ(Bytes(got, got + 4), Bytes(want.begin(), want.end())) << x << "," << y;
        }
      }
    }
  }
}

TEST(PngFile, ZerosPastThePictureAreNotInflated) {
  // 1024 x 1024 RGBA followed by 60 MiB more zeros: a 420 KB file.
  const Format f{"label", 6, 8, 0, 1024, 1024};
  // Inflated size of the picture itself: 1024 rows of 4096 bytes plus a filter byte each,
  // 4,195,328 in all.
  const uint64_t need = uint64_t{f.h} * (f.w * 4 + 1);
  const Bytes png = png_of(f, ZlibBuilder().zeros(need + (60u << 20)).end());
  ASSERT_LT(png.size(), 500'000u);
  // Done after the file is built, so the peak checked below belongs to the decoding.
  tf_png_reset_peak();
  std::string why;
  const auto px = decode(png, &why);
  ASSERT_TRUE(px) << why;
  EXPECT_TRUE(px->extra_data);
  EXPECT_EQ(px->rgba.get()[need / 2], 0);
  // Inflating stopped at the first step past the picture's end (a step is at most 258 bytes).
  EXPECT_LE(tf_png_inflated_bytes(), need + 258);
  // What the picture needs inflated, its RGBA copy and the compressed data; no more.
  EXPECT_LE(tf_png_peak_bytes(), 2 * need + png.size() + (1u << 20));
}

TEST(PngFile, DamagedFilesAreRefusedWithAReasonAndWithinTheirSize) {
  const Format f{"rgba", 6, 8, 0, 4, 4};
  const Bytes zlib = ZlibBuilder().stored(raw_rows(f)).end();
  // The rows take 4 * 17 = 68 bytes; with 30 bytes cut off the end, the stream can't supply them
  // all.
  const Bytes short_rows(zlib.begin(), zlib.end() - 30);
  // Parentheses matter: braces would make a list of two bytes instead of 8000 copies of 0x55.
  Bytes filler(8000, 0x55);
  struct Case {
    const char* name;
    Bytes png;
    const char* reason;
  } cases[] = {
      {"a header of 8192 x 8192", PngBuilder().ihdr(8192, 8192, 8, 6).chunk("IDAT", zlib).end(),
       "too large to be ours"},
      // An 8 KB file whose image-data chunk says it holds 2 GiB.
      {"a chunk longer than the file",
       PngBuilder().ihdr(4, 4, 8, 6).chunk_claiming("IDAT", filler, 0x7ff00000u).end(),
       "outofdata"},
      {"rows cut short", png_of(f, short_rows), "we can read"},
      // 128 MiB of rows said, 100 KB there.
      {"a large header over a few rows",
       PngBuilder().ihdr(4096, 4096, 16, 6).chunk("IDAT", ZlibBuilder().zeros(100000).end()).end(),
       "not enough pixels"},
      {"no picture data", PngBuilder().ihdr(4, 4, 8, 6).end(), "no IDAT"},
      {"not a PNG", Bytes(filler.begin(), filler.begin() + 100), "unknown image type"},
      // The reader quotes an unknown chunk's type: a line end in it stays on the line.
      {"an unknown chunk named with a line end",
       PngBuilder().ihdr(4, 4, 8, 6).chunk("A\nB\x01", {}).end(), "A\\x0aB\\x01 PNG chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tf_png_reset_peak();
    std::string why;
    EXPECT_FALSE(decode(c.png, &why));
    // The reason is only a part of the message, so the wording around it may change.
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
    // The same 1 MiB limit holds for each case, whatever size its header claims, so memory may not
    // be taken on the header's word alone.
    EXPECT_LE(tf_png_peak_bytes(), 1u << 20);
  }
}

TEST(PngFile, AnEmptyFirstImageDataChunkIsSkipped) {
  const Format f{"rgb", 2, 8, 0, 3, 2};
  const Bytes zlib = ZlibBuilder().stored(raw_rows(f)).end();
  // The header is written by hand and must agree with f, or the rows won't match it.
  const Bytes png = PngBuilder().ihdr(3, 2, 8, 2).chunk("IDAT", {}).chunk("IDAT", zlib).end();
  std::string why;
  const auto px = decode(png, &why);
  ASSERT_TRUE(px) << why;
  const auto want = expected(f, 2, 1);
  // Bytes 20 to 23 are the last pixel, (1 * 3 + 2) * 4 = 20, so matching it shows the rows were
  // read through to the end.
  EXPECT_EQ(Bytes(px->rgba.get() + 20, px->rgba.get() + 24), Bytes(want.begin(), want.end()));
}

}  // namespace
}  // namespace tf
