#include "ads/register.hpp"

#include <memory>

#include "ads/ad_settings.hpp"
#include "ads/agregar_banner.hpp"
#include "ads/control_ini.hpp"
#include "ads/interstitials.hpp"

namespace tf {

void register_ads(Game& game) {
  // The unit identifiers are fixed for an installation: read once, when the game is put together.
  auto settings = std::make_shared<const AdSettings>(read_ad_settings(game.ini));
  // The entities that need the unit identifiers are handed them as they are made.
  const auto with_settings = [settings](auto& e) { e.settings = settings; };
  register_entity<ControlIni>(game, kControlIni, "Control_Ini", {}, with_settings);
  register_entity<CargarInter>(game, kCargarInter, "Cargar_Inter");
  register_entity<CrearInter>(game, kCrearInter, "Crear_Inter");
  register_entity<EsperarInter>(game, kEsperarInter, "Esperar_Inter");
  register_entity<AgregarBanner>(game, kAgregarBanner, "Agregar_Banner", {}, with_settings);
}

}  // namespace tf
