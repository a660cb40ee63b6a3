#include "ads/interstitials.hpp"

#include "core/json.hpp"

namespace tf {

void CargarInter::create() {
  game().ads.load_interstitial();
}

void CrearInter::create() {
  game().ads.show_interstitial();
}

void CrearInter::screen_end() {
  game().ads.close_interstitial();
}

void EsperarInter::step() {
  if (armed_) return;
  // The bar grows in its drawing; the step after the frame that drew it full arms the wait.
  if (game().results_bar_growing) return;
  armed_ = true;
  set_timer(0, kHoldFrames);
}

void EsperarInter::timer(int) {
  rt().create(kCrearInter, 0, 0);
  rt().create(kCargarInter, 0, 0);
}

void EsperarInter::report_fields(Json& out) const {
  out.field("armed", armed_).field("frames_left", timer_left(0));
}

}  // namespace tf
