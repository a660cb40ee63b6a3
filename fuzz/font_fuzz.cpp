// The font check and, for a font it passes, the whole bake and a layout: nothing the check lets
// through may read outside the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gl/font_atlas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tf::FontAtlas atlas;
  if (atlas.load_bytes(std::vector<unsigned char>(data, data + size))) {
    std::vector<tf::FontAtlas::Quad> quads;
    atlas.layout("Tap 0123 ?\xC3\xA9\n\xE2\x82\xAC", 32, quads);
    (void)atlas.width("Marcador", 32);
  }
  return 0;
}
