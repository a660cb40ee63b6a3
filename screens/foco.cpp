#include "screens/foco.hpp"

#include <algorithm>
#include <cmath>

#include "core/json.hpp"

namespace tf {

namespace {
constexpr double kRingGap = 4;      // the ring stands this far outside the item's touch area
constexpr double kRingWidth = 4;    // drawn as this many one-unit outlines
constexpr int kRingColour = 65535;  // yellow

// A page arrow: 1 for one that leads on, -1 for one that leads back, 0 for anything else.
int arrow_of(int type) {
  if (type == kFlechaDerecha || type == kFlechaImportadasDer) return 1;
  if (type == kFlechaIzquierda || type == kFlechaImportadasIzq) return -1;
  return 0;
}

void centre(const Runtime& rt, const Entity& e, double& cx, double& cy) {
  const Rect r = rt.world_shape(e);
  cx = (r.x1 + r.x2) / 2;
  cy = (r.y1 + r.y2) / 2;
}
}  // namespace

bool is_focusable(int type) {
  return type == kBtnPlay || (type >= kMiniatura && type <= kMiniatura12) || arrow_of(type) != 0 ||
         type == kRecargar || type == kMenu || type == kCerrar || type == kMiniaturaImportada ||
         type == kBotonDificultad || type == kRepeticion || type == kGuardarRepeticion;
}

std::vector<Entity*> Foco::items() const {
  std::vector<Entity*> out;
  for (Entity* e : rt().live_entities()) {
    if (is_focusable(e->type()) && rt().has_shape(*e)) out.push_back(e);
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
  const auto list = items();
  Entity* from = focused();
  if (!from) return;
  double fx = 0, fy = 0;
  centre(rt(), *from, fx, fy);
  // The nearest item ahead in that direction, a step aside counting three times: along a row
  // or a column before the nearest diagonal.
  double best = 0;
  int pick = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    double x = 0, y = 0;
    centre(rt(), *list[i], x, y);
    const double ahead = (x - fx) * dx + (y - fy) * dy;
    const double aside = std::fabs((x - fx) * dy - (y - fy) * dx);
    if (ahead <= 0) continue;
    const double score = ahead + 3 * aside;
    if (pick < 0 || score < best) {
      best = score;
      pick = static_cast<int>(i);
    }
  }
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
  const Rect r = rt().world_shape(*e);
  Renderer& rd = R();
  rd.set_alpha(1);
  rd.set_colour(kRingColour);
  for (int i = 0; i < kRingWidth; ++i) {
    const double g = kRingGap + i;
    rd.draw_rect_2d(r.x1 - g, r.y1 - g, r.x2 + g, r.y2 + g, true);
  }
}

void Foco::report_fields(Json& out) const {
  out.field("indice", indice);
}

}  // namespace tf
