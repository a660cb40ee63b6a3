#include "platform/web/page_input.hpp"

namespace tf {

void PageInput::set_letterbox(double css_w, double css_h, int px_w, int px_h, int x, int y, int w,
                              int h) {
  const double px_per_css_x = px_w / css_w, px_per_css_y = px_h / css_h;
  sx_ = kDesignWidth / w * px_per_css_x;
  ox_ = x / px_per_css_x;
  sy_ = kDesignHeight / h * px_per_css_y;
  oy_ = y / px_per_css_y;
}

void PageInput::pointer(PointerEvent::Kind kind, int number, double x, double y) {
  if (number < 0) return;
  PointerEvent e;
  e.kind = kind;
  e.pointer = number;
  e.x = (x - ox_) * sx_;
  e.y = (y - oy_) * sy_;
  pending_.pointers.push_back(e);
}

void PageInput::touch(TouchKind kind, const TouchPoint* points, int count) {
  for (int i = 0; i < count; ++i) {
    const TouchPoint& p = points[i];
    if (!p.changed || p.id < 0) continue;
    switch (kind) {
      case TouchKind::kStart:
        pointer(PointerEvent::Kind::kDown, slots_.press(p.id), p.x, p.y);
        break;
      case TouchKind::kMove:
        pointer(PointerEvent::Kind::kMove, slots_.find(p.id), p.x, p.y);
        break;
      case TouchKind::kEnd:
      case TouchKind::kCancel:
        pointer(PointerEvent::Kind::kUp, slots_.release(p.id), p.x, p.y);
        break;
    }
  }
}

void PageInput::mouse_down(int button, double x, double y) {
  if (button == 0) pointer(PointerEvent::Kind::kDown, slots_.press(kMouse), x, y);
}

void PageInput::mouse_up(int button, double x, double y) {
  if (button == 0) pointer(PointerEvent::Kind::kUp, slots_.release(kMouse), x, y);
}

void PageInput::mouse_move(double x, double y) {
  pointer(PointerEvent::Kind::kMove, slots_.find(kMouse), x, y);
}

bool PageInput::key_down(std::string_view key, bool repeat) {
  if (key != "Escape" && key != "Backspace") return false;
  if (!repeat) back();
  return true;
}

void PageInput::back() {
  pending_.keys.push_back(kKeyBack);
}

InputFrame PageInput::take() {
  InputFrame out = std::move(pending_);
  pending_ = {};
  return out;
}

}  // namespace tf
