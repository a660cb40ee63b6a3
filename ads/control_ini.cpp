#include "ads/control_ini.hpp"

#include "ads/ad_settings.hpp"

namespace tf {

void ControlIni::create() {
  game().ads.init(read_ad_settings(game().ini).interstitial_unit);
}

}  // namespace tf
