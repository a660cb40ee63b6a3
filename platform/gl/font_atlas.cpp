/*
 * Bakes the printable ASCII and Latin-1 characters of a TrueType font into one alpha image and
 * lays out text as quads that point into it. Loading checks the bytes, packs and rasterises the
 * glyphs, then stores boxes and advances divided by the baked size, so that layout and measurement
 * just multiply by the requested em. Both decode UTF-8 through next_codepoint and share glyph()
 * for the fallback, and both give nothing until a load has succeeded.
 */
#include "platform/gl/font_atlas.hpp"

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/gl/font_check.hpp"

namespace tf {

namespace {
// Baked size: text is drawn from 25 to about 100 display pixels per em; mipmaps cover the
// smaller end, linear filtering the larger.
constexpr int kBakeEmPixels = 64;
constexpr int kAtlasSize = 1024;
constexpr int kPadding = 2;
struct Range {
  int first, count;
};
constexpr Range kRanges[] = {{32, 95}, {160, 96}};
// Codes 32 to 126 and 160 to 255 are baked; this must stay the last code of the ranges, because it
// sizes the table they index.
constexpr uint32_t kLastCodepoint = 255;
constexpr std::uintmax_t kMaxFontBytes = 64u << 20;
}  // namespace

// i must be inside s on entry; it always moves forward, so callers' loops end. C3 A9 gives 3, then
// 3 << 6 | 0x29 = 0xE9.
uint32_t next_codepoint(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = byte(i);
  int extra = 0;
  uint32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

bool FontAtlas::load(const std::filesystem::path& ttf, std::string* why) {
  loaded_ = false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(ttf, ec);
  if (ec) {
    if (why) *why = "missing";
    return false;
  }
  // Tested before reading, so an oversized file is not pulled into memory.
  if (size > kMaxFontBytes) {
    if (why) *why = "too large to be our font";
    return false;
  }
  std::ifstream in(ttf, std::ios::binary);
  if (!in) {
    if (why) *why = "cannot be read";
    return false;
  }
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  return load_bytes(std::move(data), why);
}

bool FontAtlas::load_bytes(std::vector<unsigned char> data, std::string* why) {
  loaded_ = false;
  // The rasteriser trusts the file's offsets: check everything it will read first.
  std::vector<uint32_t> codepoints;
  for (const Range& r : kRanges)
    for (int k = 0; k < r.count; ++k) codepoints.push_back(static_cast<uint32_t>(r.first + k));
  if (std::string problem = font_problem(data, codepoints); !problem.empty()) {
    if (why) *why = "not a font we can use: " + problem;
    return false;
  }
  stbtt_fontinfo info;
  // info keeps a pointer into data, so data must stay alive and unmoved until the last use of info
  // below.
  if (!stbtt_InitFont(&info, data.data(), 0)) {
    if (why) *why = "not a font we can use";
    return false;
  }

  std::vector<unsigned char> alpha(static_cast<size_t>(kAtlasSize) * kAtlasSize);
  stbtt_pack_context pc;
  if (!stbtt_PackBegin(&pc, alpha.data(), kAtlasSize, kAtlasSize, 0, kPadding, nullptr)) {
    if (why) *why = "out of memory";
    return false;
  }
  std::vector<stbtt_packedchar> packed[std::size(kRanges)];
  std::vector<stbtt_pack_range> ranges;
  for (size_t r = 0; r < std::size(kRanges); ++r) {
    packed[r].resize(kRanges[r].count);
    stbtt_pack_range pr{};
    // A negative size, as this macro gives, means pixels per em, matching the em scale used for
    // the metrics below.
    pr.font_size = STBTT_POINT_SIZE(static_cast<float>(kBakeEmPixels));
    pr.first_unicode_codepoint_in_range = kRanges[r].first;
    pr.num_chars = kRanges[r].count;
    pr.chardata_for_range = packed[r].data();
    ranges.push_back(pr);
  }
  stbtt_PackSetSkipMissingCodepoints(&pc, 1);
  const int ok =
      stbtt_PackFontRanges(&pc, data.data(), 0, ranges.data(), static_cast<int>(ranges.size()));
  stbtt_PackEnd(&pc);
  if (!ok) {
    if (why) *why = "its characters do not fit the glyph atlas";
    return false;
  }

  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  const float per_unit = stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
  ascent_ = static_cast<float>(asc) * per_unit;
  // desc is negative below the baseline: 800, -200 and 90 at 1000 units per em give a line height
  // of 1.09.
  line_height_ = static_cast<float>(asc - desc + gap) * per_unit;

  // The glyphs fill the top of the square: the atlas keeps only the rows they use, rounded up to
  // whole blocks of 64 so that the mipmap levels in use are those of the full square.
  int used = 0;
  for (const auto& range : packed) {
    for (const stbtt_packedchar& p : range)
      used = std::max(used, static_cast<int>(p.y1) + kPadding);
  }
  // 300 used rows become 320, and 320 stay 320.
  const int height = std::min(kAtlasSize, (used + 63) / 64 * 64);

  const float inv_px = 1.0f / kBakeEmPixels;
  // Vertical coordinates divide by the trimmed height, since that is the texture's size.
  const float inv_w = 1.0f / kAtlasSize, inv_h = 1.0f / static_cast<float>(height);
  glyphs_.assign(kLastCodepoint + 1, Glyph{0, 0, 0, 0, 0, 0, 0, 0, -1});
  for (size_t r = 0; r < std::size(kRanges); ++r) {
    for (int k = 0; k < kRanges[r].count; ++k) {
      const stbtt_packedchar& p = packed[r][k];
      const int cp = kRanges[r].first + k;
      // A code without a glyph keeps its advance of -1 and shows as '?'; the two spaces are let
      // through so they stay blank.
      if (stbtt_FindGlyphIndex(&info, cp) == 0 && cp != 32 && cp != 160) continue;
      glyphs_[cp] = {p.xoff * inv_px,  p.yoff * inv_px, p.xoff2 * inv_px,
                     p.yoff2 * inv_px, p.x0 * inv_w,    p.y0 * inv_h,
                     p.x1 * inv_w,     p.y1 * inv_h,    p.xadvance * inv_px};
    }
  }
  atlas_w_ = kAtlasSize;
  atlas_h_ = height;
  const size_t texels = static_cast<size_t>(atlas_w_) * atlas_h_;
  luminance_alpha_.assign(texels * 2, 255);
  // Both images are equally wide, so copying the first texels drops just the unused bottom rows.
  for (size_t i = 0; i < texels; ++i) luminance_alpha_[i * 2 + 1] = alpha[i];
  loaded_ = true;
  return true;
}

const FontAtlas::Glyph* FontAtlas::glyph(uint32_t cp) const {
  if (cp < glyphs_.size() && glyphs_[cp].advance >= 0) return &glyphs_[cp];
  // Null when even '?' is absent, as before a first load; callers then skip the character without
  // moving the pen.
  if (glyphs_.size() > '?' && glyphs_['?'].advance >= 0) return &glyphs_['?'];
  return nullptr;
}

void FontAtlas::layout(std::string_view s, double em, std::vector<Quad>& out) const {
  if (!loaded_) return;
  const float e = static_cast<float>(em);
  float pen_x = 0;
  // Starting at the ascent puts the text's top, not its baseline, at y = 0.
  float baseline = ascent_ * e;
  for (size_t i = 0; i < s.size();) {
    const uint32_t cp = next_codepoint(s, i);
    if (cp == '\n') {
      pen_x = 0;
      baseline += line_height_ * e;
      continue;
    }
    const Glyph* g = glyph(cp);
    if (!g) continue;
    // An empty box, such as a space's, adds no quad but still moves the pen.
    if (g->x1 > g->x0) {
      out.push_back({pen_x + g->x0 * e, baseline + g->y0 * e, pen_x + g->x1 * e,
                     baseline + g->y1 * e, g->s0, g->t0, g->s1, g->t1});
    }
    pen_x += g->advance * e;
  }
}

double FontAtlas::width(std::string_view s, double em) const {
  if (!loaded_) return 0;
  double widest = 0, line = 0;
  for (size_t i = 0; i < s.size();) {
    const uint32_t cp = next_codepoint(s, i);
    if (cp == '\n') {
      widest = std::max(widest, line);
      line = 0;
      continue;
    }
    if (const Glyph* g = glyph(cp)) line += g->advance;
  }
  // The last line has no newline to record it, so it is compared here.
  return std::max(widest, line) * em;
}

}  // namespace tf
