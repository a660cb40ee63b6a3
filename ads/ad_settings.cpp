/*
 * Fetches both advertising units within a single opening of the settings store.
 */
#include "ads/ad_settings.hpp"

namespace tf {

namespace {
std::string unit_or_default(IniStore& ini, const char* key, std::string_view def) {
  std::string unit = ini.read_text(kAdsSection, key, def);
  // A key that is present but blank reads as empty text, so the default is applied here too.
  return unit.empty() ? std::string(def) : unit;
}
}  // namespace

AdSettings read_ad_settings(IniStore& ini) {
  ini.open(kSettingsFile);
  AdSettings s;
  s.interstitial_unit = unit_or_default(ini, kInterstitialUnitKey, kDefaultInterstitialUnit);
  s.banner_unit = unit_or_default(ini, kBannerUnitKey, kDefaultBannerUnit);
  ini.close();
  return s;
}

}  // namespace tf
