#include "ads/interstitials.hpp"

namespace tf {

void CargarInter::create() {
  game().ads.load_interstitial();
}

void CrearInter::create() {
  game().ads.show_interstitial();
}

}  // namespace tf
