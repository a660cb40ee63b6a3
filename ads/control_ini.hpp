// Control_Ini: initialises the advertising service with the interstitial unit when created. It
// stands first on the title screen, so the service is ready before any other advertising request.
#pragma once

#include <memory>

#include "ads/ad_settings.hpp"
#include "core/game.hpp"

namespace tf {

class ControlIni : public GameEntity {
 public:
  std::shared_ptr<const AdSettings> settings;
  void create() override;
};

}  // namespace tf
