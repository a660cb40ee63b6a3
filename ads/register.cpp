#include "ads/register.hpp"

#include <memory>

#include "ads/ad_settings.hpp"
#include "ads/agregar_banner.hpp"
#include "ads/control_ini.hpp"
#include "ads/interstitials.hpp"

namespace tf {

namespace {
// Registers an entity type whose instances are handed the game's advertising settings.
template <typename T>
void register_with_settings(Game& game, int id, std::string name,
                            std::shared_ptr<const AdSettings> settings) {
  TypeInfo info;
  info.id = id;
  info.handlers = handlers_of<T>();
  info.name = std::move(name);
  Game* g = &game;
  info.make = [g, settings]() -> std::unique_ptr<Entity> {
    auto e = std::make_unique<T>();
    e->bind_game(g);
    e->settings = settings;
    return e;
  };
  game.rt.register_type(std::move(info));
}
}  // namespace

void register_ads(Game& game) {
  // The unit identifiers are fixed for an installation: read once, when the game is put together.
  auto settings = std::make_shared<const AdSettings>(read_ad_settings(game.ini));
  register_with_settings<ControlIni>(game, kControlIni, "Control_Ini", settings);
  register_entity<CargarInter>(game, kCargarInter, "Cargar_Inter");
  register_entity<CrearInter>(game, kCrearInter, "Crear_Inter");
  register_entity<EsperarInter>(game, kEsperarInter, "Esperar_Inter");
  register_with_settings<AgregarBanner>(game, kAgregarBanner, "Agregar_Banner", settings);
}

}  // namespace tf
