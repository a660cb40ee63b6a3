#include "screens/foco.hpp"

#include <algorithm>
#include <cmath>

#include "core/json.hpp"
#include "screens/focus_ring.hpp"

namespace tf {

namespace {
// A page arrow: 1 for one that leads on, -1 for one that leads back, 0 for anything else.
int arrow_of(int type) {
  if (type == kFlechaDerecha || type == kFlechaImportadasDer) return 1;
  if (type == kFlechaIzquierda || type == kFlechaImportadasIzq) return -1;
  return 0;
}

}  // namespace

bool is_focusable(int type) {
  return type == kBtnPlay || type == kBtnCalibrar || type == kBtnAjustes ||
         (type >= kMiniatura && type <= kMiniatura12) || arrow_of(type) != 0 || type == kRecargar ||
         type == kMenu || type == kCerrar || type == kMiniaturaImportada ||
         type == kBotonDificultad || type == kCampoBusqueda || type == kBotonOrden ||
         type == kRepeticion || type == kGuardarRepeticion;
}

std::vector<Entity*> Foco::items() const {
  std::vector<Entity*> out;
  for (Entity* e : rt().live_entities()) {
    // What is not shown (a row without a song, an arrow with no page to lead to) takes no focus.
    if (is_focusable(e->type()) && rt().has_shape(*e) && e->visible) out.push_back(e);
  }
  return out;
}

Entity* Foco::focused() const {
  const auto list = items();
  const auto i = static_cast<size_t>(indice);
  return i < list.size() ? list[i] : nullptr;
}

void Foco::screen_start() {
  // Start where the last act of the focus was, when this screen has the same kind of item: the
  // song last started, retry after a retried play, after paging an arrow that leads the same way
  // (or else back).
  const int last = game().controls.last_activated;
  const auto list = items();
  auto find = [&](auto&& wanted) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (wanted(list[i]->type())) return static_cast<int>(i);
    }
    return -1;
  };
  int start = find([&](int t) { return t == last; });
  if (start < 0 && arrow_of(last) != 0) {
    start = find([&](int t) { return arrow_of(t) == arrow_of(last); });
    if (start < 0) start = find([](int t) { return arrow_of(t) != 0; });
  }
  indice = std::max(start, 0);
}

void Foco::move(double dx, double dy) {
  std::vector<Rect> areas;
  for (Entity* e : items()) areas.push_back(rt().world_shape(*e));
  const int pick = nearest_in_direction(areas, static_cast<int>(indice), dx, dy);
  if (pick >= 0) indice = pick;
}

void Foco::key_pressed(int code) {
  switch (code) {
    case kCodeMenuLeft:
      move(-1, 0);
      break;
    case kCodeMenuRight:
      move(1, 0);
      break;
    case kCodeMenuUp:
      move(0, -1);
      break;
    case kCodeMenuDown:
      move(0, 1);
      break;
    case kCodeMenuConfirm:
      if (Entity* e = focused()) {
        // As a tap on it: down, then up, over the item.
        game().controls.last_activated = e->type();
        e->pointer_pressed();
        e->pointer_released();
      }
      break;
    default:
      break;
  }
}

void Foco::draw() {
  if (!game().controls.show_focus()) return;
  const Entity* e = focused();
  if (!e) return;
  draw_focus_ring(R(), rt().world_shape(*e));
}

void Foco::report_fields(Json& out) const {
  out.field("indice", indice);
}

}  // namespace tf
