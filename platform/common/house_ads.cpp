#include "platform/common/house_ads.hpp"

#include <algorithm>
#include <cmath>

#include "platform/common/letterbox.hpp"
#include "platform/platform.hpp"
#include "platform/renderer.hpp"

namespace tf {

namespace {
constexpr int64_t kLoadUs = 500000;   // a house interstitial "arrives" half a second later
constexpr int64_t kShowUs = 3000000;  // and stays up for three seconds
}  // namespace

void HouseAds::init(std::string_view unit) {
  initialised_ = true;
  interstitial_unit_ = unit;
}

void HouseAds::load_interstitial() {
  if (!initialised_ || loaded_ || loading_) return;
  loading_ = true;
  load_left_us_ = kLoadUs;
}

void HouseAds::show_interstitial() {
  if (!initialised_ || !loaded_) return;  // nothing loaded: nothing shows
  loaded_ = false;
  showing_us_ = kShowUs;
  ++shown_count_;
}

void HouseAds::add_banner(std::string_view unit, int size_type, double x, double y) {
  if (size_type != kBannerSizeType) return;
  banner_unit_ = unit;
  banner_ = true;
  held_ = true;
  bx_ = x;
  by_ = y;
}

// Before a banner exists the service reports no width, as real services do; the per-frame move
// then centres it with its real width.
double HouseAds::banner_width() const {
  return banner_ ? kBannerW * per_point_ : 0;
}

void HouseAds::move_banner(double x, double y) {
  if (!banner_) return;
  held_ = true;
  bx_ = x;
  by_ = y;
}

void HouseAds::advance(int64_t us) {
  if (loading_) {
    load_left_us_ -= us;
    if (load_left_us_ <= 0) {
      loading_ = false;
      loaded_ = true;
    }
  }
  if (showing_us_ > 0) showing_us_ -= us;
}

void HouseAds::take_input(InputFrame& in) {
  const bool showing = interstitial_showing();
  if (!showing && captured_.empty()) return;
  std::erase_if(in.pointers, [&](const PointerEvent& p) {
    if (p.kind == PointerEvent::Kind::kDown) {
      if (!showing) return false;
      captured_.insert(p.pointer);
      return true;
    }
    if (!captured_.count(p.pointer)) return showing;
    if (p.kind == PointerEvent::Kind::kUp) {
      captured_.erase(p.pointer);
      const bool on_close = p.x >= kCloseX1 && p.x < kCloseX1 + kCloseSize && p.y >= kCloseY1 &&
                            p.y < kCloseY1 + kCloseSize;
      if (on_close) showing_us_ = 0;
    }
    return true;
  });
  if (!showing) return;
  for (const int key : in.keys) {
    if (key == kKeyBack) showing_us_ = 0;
  }
  in.keys.clear();
}

void HouseAds::draw_overlay(Renderer& r) {
  const double k = per_point_;
  if (banner_ && held_) {
    r.set_alpha(1);
    r.draw_image_2d("banner", safe_left_ + bx_ + kBannerW * k / 2,
                    safe_top_ + by_ + kBannerH * k / 2, k, k);
  }
  held_ = false;
  if (showing_us_ > 0) {
    r.set_colour(0);
    r.set_alpha(0.85);
    r.draw_rect_2d(0, 0, display_w_, display_h_, false);
    // The house interstitial is the house banner, enlarged to most of the display's width.
    const double scale = std::min(2.0 * k, 0.9 * display_width() / kBannerW);
    r.set_alpha(1);
    r.draw_image_2d("banner", safe_left_ + display_width() / 2, display_h_ / 2, scale, scale);
    // The close control: a dark square with a white X, where the design screen shows it.
    const Viewport lb = letterbox(
        static_cast<int>(std::lround(display_w_)), static_cast<int>(std::lround(display_h_)),
        {static_cast<int>(std::lround(safe_left_)), static_cast<int>(std::lround(safe_top_)),
         static_cast<int>(std::lround(safe_right_)), static_cast<int>(std::lround(safe_bottom_))});
    const double unit = lb.w / kDesignWidth;
    const double x1 = lb.x + kCloseX1 * unit, y1 = lb.y + kCloseY1 * unit, side = kCloseSize * unit;
    r.set_colour(4210752);
    r.draw_rect_2d(x1, y1, x1 + side, y1 + side, false);
    r.set_colour(16777215);
    r.draw_rect_2d(x1, y1, x1 + side, y1 + side, true);
    const double text_scale = 0.6 * unit;
    r.draw_text_2d(x1 + (side - r.text_width("X") * text_scale) / 2, y1 + side * 0.2, "X",
                   text_scale);
  }
}

}  // namespace tf
