#include "ads/agregar_banner.hpp"

#include "core/json.hpp"

namespace tf {

void AgregarBanner::centre() {
  AdService& ads = game().ads;
  posx = ads.display_width() / 2 - ads.banner_width() / 2;
  posy = 0;
}

void AgregarBanner::create() {
  // Before any banner exists the service may report no width; the next step re-centres it.
  centre();
  game().ads.add_banner(settings->banner_unit, kSizeType, posx, posy);
}

void AgregarBanner::step() {
  centre();
  game().ads.move_banner(posx, posy);
}

void AgregarBanner::report_fields(Json& out) const {
  out.field("posx", posx).field("posy", posy);
}

}  // namespace tf
