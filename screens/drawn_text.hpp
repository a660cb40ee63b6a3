// Texts drawn no wider than the room they have: at their scale, or smaller when a language's
// words run longer than the English they were laid out for.
#pragma once

#include <string_view>

#include "platform/renderer.hpp"

namespace tf {

// The whole screen less a margin at each side.
inline constexpr double kTextRoom = 460;

inline double fit_scale(const Renderer& r, std::string_view text, double scale, double room) {
  const double w = r.text_width(text) * scale;
  return w > room && w > 0 ? scale * room / w : scale;
}

// Centred on cx, its top at y.
inline void draw_centred(Renderer& r, double cx, double y, std::string_view text, double scale,
                         double room = kTextRoom) {
  const double s = fit_scale(r, text, scale, room);
  r.draw_text_2d(cx - r.text_width(text) * s / 2, y, text, s);
}

}  // namespace tf
