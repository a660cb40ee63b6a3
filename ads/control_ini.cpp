/*
 * Passes the interstitial unit on; settings must be set before create() runs.
 */
#include "ads/control_ini.hpp"

namespace tf {

void ControlIni::create() {
  game().ads.init(settings->interstitial_unit);
}

}  // namespace tf
