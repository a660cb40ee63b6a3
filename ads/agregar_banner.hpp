// Agregar_Banner: adds the banner centred on the top edge of the display when created, and moves it
// back to the centre in every frame's step, so a change of the display's width (the device turned)
// or of the banner's reported width is corrected at the latest one frame later.
#pragma once

#include <memory>

#include "ads/ad_settings.hpp"
#include "core/game.hpp"

namespace tf {

class AgregarBanner : public GameEntity {
 public:
  static constexpr int kSizeType = 1;

  // Display pixels: the banner's left and top edge.
  double posx = 0;
  double posy = 0;

  std::shared_ptr<const AdSettings> settings;

  void create() override;
  void step() override;
  void report_fields(Json& out) const override;

 private:
  void centre();
};

}  // namespace tf
