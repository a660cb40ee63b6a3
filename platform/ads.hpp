// Advertising service seam: a banner on the display and interstitials loaded, then shown.
//
// What every implementation guarantees:
// - Every request returns at once; nothing waits for a network.
// - A request it cannot serve (not initialised, nothing loaded) does nothing.
// - banner_width() answers in display pixels, also before any banner was added; positions are
//   display pixels, the top-left corner of the display being (0, 0).
// - draw_overlay() paints what the service shows (banner, interstitial) over the finished game
//   frame; the platform's frame loop calls it once per frame between Renderer::begin_overlay() and
//   end_overlay().
#pragma once

#include <string>
#include <string_view>

namespace tf {

class Renderer;

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void init(std::string_view interstitial_unit) = 0;
  virtual void load_interstitial() = 0;
  virtual void show_interstitial() = 0;
  virtual void add_banner(std::string_view banner_unit, int size_type, double x, double y) = 0;
  virtual double banner_width() const = 0;
  virtual void move_banner(double x, double y) = 0;
  virtual double display_width() const = 0;
  virtual void draw_overlay(Renderer& renderer) = 0;
};

}  // namespace tf
