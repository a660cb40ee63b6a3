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
// - An interstitial is modal while it shows: take_input() takes every pointer event and key of the
//   frame out of the game's input, and a pointer that went down on it stays its own until lifted,
//   even if the interstitial has closed meanwhile. It closes by its own close control, the back
//   key, after its time, or when the game closes it.
#pragma once

#include <string>
#include <string_view>

namespace tf {

class Renderer;
struct InputFrame;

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
  // The game's input of the frame (screen units), before the game sees it.
  virtual void take_input(InputFrame& in) = 0;
  virtual bool interstitial_showing() const = 0;
  // Closes a showing interstitial at once: the screen it was shown on has ended.
  virtual void close_interstitial() = 0;
};

}  // namespace tf
