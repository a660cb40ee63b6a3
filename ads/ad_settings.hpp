// The advertising settings: the two unit identifiers. They live in "settings.ini" in the save
// directory, next to the progress file (beside the keys and pads of core/controls), and are read
// once, when the game is put together (a change takes effect at the next start); the game never
// writes them:
//
//   [ads]
//   interstitial_unit=...
//   banner_unit=...
//
// The file is optional; a missing file, key or empty value gives the default below. The defaults
// are the units of our own house service; a build for an ad network ships a settings file with
// that network's unit identifiers.
#pragma once

#include <string>
#include <string_view>

#include "platform/ini_store.hpp"

namespace tf {

inline constexpr const char* kAdsSection = "ads";
inline constexpr const char* kInterstitialUnitKey = "interstitial_unit";
inline constexpr const char* kBannerUnitKey = "banner_unit";
inline constexpr std::string_view kDefaultInterstitialUnit = "trifret-house-interstitial";
inline constexpr std::string_view kDefaultBannerUnit = "trifret-house-banner";

struct AdSettings {
  std::string interstitial_unit;
  std::string banner_unit;
};

// One open-read-close bracket on the settings file.
AdSettings read_ad_settings(IniStore& ini);

}  // namespace tf
