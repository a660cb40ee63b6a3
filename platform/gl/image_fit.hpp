// Scaling a decoded picture down to fit a box, for thumbnails: every output pixel is the average
// of the source area it covers (parts of pixels counted by their share), colours weighted by
// their opacity so that see-through pixels do not darken the edges they border.
#pragma once

#include <cstdint>

#include "platform/renderer.hpp"

namespace tf {

// The size that fits w x h into max_w x max_h, its shape kept, never larger than w x h, at least
// one pixel a side.
void fit_size(int w, int h, int max_w, int max_h, int& out_w, int& out_h);

// rgba: w x h pixels, four bytes each, rows from the top.
Pixels fit_image(const uint8_t* rgba, int w, int h, int max_w, int max_h);

}  // namespace tf
