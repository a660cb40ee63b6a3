/*
 * Shrinks an RGBA picture to fit within a given size, keeping its proportions and never enlarging
 * it. The target size is settled first, then the source pixels under each output column and row
 * are worked out once. Each output pixel is the average of the source pixels it covers, weighted
 * by area and alpha.
 */
#include "platform/gl/image_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tf {

void fit_size(int w, int h, int max_w, int max_h, int& out_w, int& out_h) {
  const double scale = std::min({1.0, static_cast<double>(max_w) / std::max(1, w),
                                 static_cast<double>(max_h) / std::max(1, h)});
  // At least 1, however thin the picture: 1000x2 into 100x100 scales by 0.1, and the height of 0.2
  // would round to 0.
  out_w = std::max(1, static_cast<int>(std::lround(w * scale)));
  out_h = std::max(1, static_cast<int>(std::lround(h * scale)));
}

namespace {
// For each output column (or row), the source pixels it covers and how much of each.
struct Span {
  int first = 0;
  std::vector<double> weights;
};
std::vector<Span> spans(int from, int to) {
  std::vector<Span> out(static_cast<size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double a = i * step, b = (i + 1) * step;
    Span& s = out[static_cast<size_t>(i)];
    s.first = static_cast<int>(std::floor(a));
    // From 3 pixels to 2 the step is 1.5: output 0 takes pixel 0 whole and half of pixel 1,
    // weights 2/3 and 1/3. The bound on p keeps a rounded-up b from reading past the source.
    for (int p = s.first; p < from && p < b; ++p) {
      const double cover = std::min<double>(b, p + 1) - std::max<double>(a, p);
      s.weights.push_back(cover / step);
    }
  }
  return out;
}
}  // namespace

Pixels fit_image(const uint8_t* rgba, int w, int h, int max_w, int max_h) {
  Pixels out;
  fit_size(w, h, max_w, max_h, out.w, out.h);
  out.rgba.assign(static_cast<size_t>(out.w) * out.h * 4, 0);
  const std::vector<Span> xs = spans(w, out.w), ys = spans(h, out.h);
  for (int oy = 0; oy < out.h; ++oy) {
    const Span& sy = ys[static_cast<size_t>(oy)];
    for (int ox = 0; ox < out.w; ++ox) {
      const Span& sx = xs[static_cast<size_t>(ox)];
      double r = 0, g = 0, b = 0, a = 0;
      for (size_t j = 0; j < sy.weights.size(); ++j) {
        const uint8_t* row = rgba + (static_cast<size_t>(sy.first) + j) * w * 4;
        for (size_t i = 0; i < sx.weights.size(); ++i) {
          const uint8_t* p = row + (static_cast<size_t>(sx.first) + i) * 4;
          const double k = sy.weights[j] * sx.weights[i];
          // Weighting by alpha keeps the hidden colour of transparent pixels from bleeding into
          // the edges.
          const double ka = k * p[3];
          r += ka * p[0];
          g += ka * p[1];
          b += ka * p[2];
          a += ka;
        }
      }
      uint8_t* o = &out.rgba[(static_cast<size_t>(oy) * out.w + ox) * 4];
      // Where all is transparent there is no colour to divide out, so the pixel stays zero.
      if (a > 0) {
        o[0] = static_cast<uint8_t>(std::lround(std::clamp(r / a, 0.0, 255.0)));
        o[1] = static_cast<uint8_t>(std::lround(std::clamp(g / a, 0.0, 255.0)));
        o[2] = static_cast<uint8_t>(std::lround(std::clamp(b / a, 0.0, 255.0)));
      }
      o[3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 255.0)));
    }
  }
  return out;
}

}  // namespace tf
