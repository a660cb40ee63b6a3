// Whether a TrueType file is safe to give to the rasteriser, which trusts every offset, count and
// index in it: the tables it reads lie inside the file, the character map gives existing glyphs
// for the characters asked for, and those glyphs (with their components) are whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tf {

// What is wrong with the font, in a few words; empty when it can be baked for the code points.
std::string font_problem(std::span<const uint8_t> data, std::span<const uint32_t> codepoints);

}  // namespace tf
