#include "ads/register.hpp"

#include "ads/agregar_banner.hpp"
#include "ads/control_ini.hpp"
#include "ads/interstitials.hpp"

namespace tf {

void register_ads(Game& game) {
  register_entity<ControlIni>(game, kControlIni, "Control_Ini");
  register_entity<CargarInter>(game, kCargarInter, "Cargar_Inter");
  register_entity<CrearInter>(game, kCrearInter, "Crear_Inter");
  register_entity<AgregarBanner>(game, kAgregarBanner, "Agregar_Banner");
}

}  // namespace tf
