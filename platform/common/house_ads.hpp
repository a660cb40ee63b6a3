// Our own advertising service for builds with no ad network: a house banner placed where asked,
// and interstitials that are "loaded" after a short while and shown over the game for a few
// seconds. It never blocks and never fails loudly.
//
// - init() may come again (the title screen initialises on every visit): it keeps the unit, the
//   banner and any interstitial loaded or loading, so a repeat is harmless.
// - There is at most one banner: adding one while one is shown replaces it, so screens that each
//   add the banner on entry never stack copies. Only size type 1 (320 x 50 at one display pixel per
//   point; a phone's display has two or three to the point) is known; a banner of another size
//   type is a request it cannot serve and changes nothing.
// - The display it reports is the safe part of the platform's display (a phone's notch left out):
//   positions are taken from the safe area's top-left corner.
// - The banner shows only while something holds it in place: it is drawn in a frame's overlay when
//   it was added or moved since the previous overlay. The menu screens move it every frame; the
//   play screen does not, so the banner stays out of the way of the play and comes back, where it
//   was, on the next menu screen.
// - Load and show before init(), a second load while one is loaded or loading, and a show with
//   nothing loaded are requests it cannot serve: they do nothing.
// - The interstitial covers the display with a veil and the house banner enlarged, and has a close
//   control in the top-right corner of the design screen; it closes on a release there, on the
//   back key, or after three seconds.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/ads.hpp"

namespace tf {

class HouseAds final : public AdService {
 public:
  // Banner of size type 1 is 320 x 50 points.
  static constexpr int kBannerSizeType = 1;
  static constexpr double kBannerW = 320, kBannerH = 50;

  void init(std::string_view interstitial_unit) override;
  void load_interstitial() override;
  void show_interstitial() override;
  void add_banner(std::string_view banner_unit, int size_type, double x, double y) override;
  double banner_width() const override;
  void move_banner(double x, double y) override;
  double display_width() const override { return display_w_ - safe_left_ - safe_right_; }
  void draw_overlay(Renderer& r) override;
  void take_input(InputFrame& in) override;
  bool interstitial_showing() const override { return showing_us_ > 0; }
  void close_interstitial() override { showing_us_ = 0; }

  // The close control, in screen units (the design screen's top-right corner).
  static constexpr double kCloseSize = 56;
  static constexpr double kCloseX1 = 480 - kCloseSize, kCloseY1 = 0;

  // Platform side.
  void set_display_size(double w, double h) {
    display_w_ = w;
    display_h_ = h;
  }
  // The insets of the display that are not safe to draw on, in display pixels.
  void set_safe_insets(double left, double top, double right, double bottom = 0) {
    safe_left_ = left;
    safe_top_ = top;
    safe_right_ = right;
    safe_bottom_ = bottom;
  }
  // Display pixels per point (a browser's device pixel ratio); 1 by default.
  void set_pixels_per_point(double k) { per_point_ = k; }
  // Time passes for the service (loading, the interstitial's display time).
  void advance(int64_t us);

  bool initialised() const { return initialised_; }
  const std::string& interstitial_unit() const { return interstitial_unit_; }
  const std::string& banner_unit() const { return banner_unit_; }
  bool banner_shown() const { return banner_; }
  // Whether the next overlay draws the banner.
  bool banner_held() const { return banner_ && held_; }
  double banner_x() const { return bx_; }
  double banner_y() const { return by_; }
  bool interstitial_loaded() const { return loaded_; }
  int interstitials_shown() const { return shown_count_; }

 private:
  double display_w_ = 480, display_h_ = 800;
  double safe_left_ = 0, safe_top_ = 0, safe_right_ = 0;
  double safe_bottom_ = 0;  // only where the design screen lies: the close control
  double per_point_ = 1;
  bool initialised_ = false;
  std::string interstitial_unit_, banner_unit_;
  bool banner_ = false;
  bool held_ = false;  // added or moved since the last overlay
  double bx_ = 0, by_ = 0;
  bool loading_ = false, loaded_ = false;
  int64_t load_left_us_ = 0;
  int64_t showing_us_ = 0;
  int shown_count_ = 0;
  std::set<int> captured_;  // pointers that went down on the interstitial and are not lifted yet
};

}  // namespace tf
