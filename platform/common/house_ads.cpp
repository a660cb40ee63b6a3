#include "platform/common/house_ads.hpp"

#include <algorithm>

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
  }
}

}  // namespace tf
