// font0 baked once into a glyph atlas (white, coverage in alpha), and the layout of text in it.
// No GL here: the renderer uploads the atlas; tests can check metrics without a context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

class FontAtlas {
 public:
  // Glyph cell, in units of the requested em, relative to the text's top-left corner.
  struct Quad {
    float x0, y0, x1, y1;  // y grows downwards
    float s0, t0, s1, t1;  // atlas coordinates, t = 0 at the atlas's first row
  };

  // Reads, checks and bakes the font; false (and no text) when the file is missing, damaged or
  // not a TrueType font we can bake, with what is wrong in *why.
  bool load(const std::filesystem::path& ttf, std::string* why = nullptr);
  bool load_bytes(std::vector<unsigned char> data, std::string* why = nullptr);
  bool loaded() const { return loaded_; }

  // Quads of a UTF-8 string with its top-left corner at (0, 0), em units per em. '\n' starts a
  // new line. Characters the atlas lacks show as '?'.
  void layout(std::string_view utf8, double em, std::vector<Quad>& out) const;
  // Width of the widest line, em units per em.
  double width(std::string_view utf8, double em) const;
  double ascent(double em) const { return ascent_ * em; }
  double line_height(double em) const { return line_height_ * em; }

  int atlas_width() const { return atlas_w_; }
  int atlas_height() const { return atlas_h_; }
  // The atlas as white luminance with the glyphs' coverage as alpha, two bytes a texel; handed
  // over once (to the GPU), after which the atlas keeps only its layout.
  std::vector<uint8_t> take_luminance_alpha() { return std::move(luminance_alpha_); }

 private:
  struct Glyph {
    float x0, y0, x1, y1;  // box relative to the pen on the baseline, per em
    float s0, t0, s1, t1;
    float advance;  // per em
  };
  const Glyph* glyph(uint32_t codepoint) const;

  bool loaded_ = false;
  std::vector<Glyph> glyphs_;  // indexed by codepoint; advance < 0 marks a missing one
  float ascent_ = 0, line_height_ = 0;
  int atlas_w_ = 0, atlas_h_ = 0;
  std::vector<uint8_t> luminance_alpha_;
};

// Next code point of a UTF-8 string; malformed bytes come out as U+FFFD one at a time.
uint32_t next_codepoint(std::string_view s, size_t& i);

}  // namespace tf
