#include "platform/web/page_input.hpp"

namespace tf {

void PageInput::set_letterbox(double css_w, double css_h, int px_w, int px_h,
                              const Viewport& view) {
  px_per_css_x_ = px_w / css_w;
  px_per_css_y_ = px_h / css_h;
  view_ = view;
}

void PageInput::pointer(PointerEvent::Kind kind, int number, double x, double y, double at_ms) {
  if (number < 0) return;
  PointerEvent e;
  e.kind = kind;
  e.pointer = number;
  const DesignPoint p = to_design(view_, x * px_per_css_x_, y * px_per_css_y_);
  e.x = p.x;
  e.y = p.y;
  pending_.pointers.push_back(e);
  pointer_ms_.push_back(at_ms);
}

void PageInput::button(bool down, const std::string& name, double at_ms) {
  pending_.buttons.push_back({ButtonEvent::Device::kKey, down, name});
  button_ms_.push_back(at_ms);
}

void PageInput::touch(TouchKind kind, const TouchPoint* points, int count, double at_ms) {
  for (int i = 0; i < count; ++i) {
    const TouchPoint& p = points[i];
    if (!p.changed || p.id < 0) continue;
    switch (kind) {
      case TouchKind::kStart:
        pointer(PointerEvent::Kind::kDown, slots_.press(p.id), p.x, p.y, at_ms);
        break;
      case TouchKind::kMove:
        pointer(PointerEvent::Kind::kMove, slots_.find(p.id), p.x, p.y, at_ms);
        break;
      case TouchKind::kEnd:
      case TouchKind::kCancel:
        pointer(PointerEvent::Kind::kUp, slots_.release(p.id), p.x, p.y, at_ms);
        break;
    }
  }
}

void PageInput::mouse_down(int button, double x, double y, double at_ms) {
  if (button == 0) pointer(PointerEvent::Kind::kDown, slots_.press(kMouse), x, y, at_ms);
}

void PageInput::mouse_up(int button, double x, double y, double at_ms) {
  if (button == 0) pointer(PointerEvent::Kind::kUp, slots_.release(kMouse), x, y, at_ms);
}

void PageInput::mouse_move(double x, double y, double at_ms) {
  pointer(PointerEvent::Kind::kMove, slots_.find(kMouse), x, y, at_ms);
}

std::optional<std::string> PageInput::sdl_key_name(std::string_view key, int location) {
  // DOM_KEY_LOCATION_RIGHT is 2.
  const bool right = location == 2;
  struct Same {
    std::string_view dom, sdl;
  };
  static constexpr Same kNamed[] = {
      {"ArrowLeft", "Left"},
      {"ArrowRight", "Right"},
      {"ArrowUp", "Up"},
      {"ArrowDown", "Down"},
      {"Enter", "Return"},
      {" ", "Space"},
      {"Tab", "Tab"},
      {"CapsLock", "CapsLock"},
      {"Insert", "Insert"},
      {"Delete", "Delete"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "PageUp"},
      {"PageDown", "PageDown"},
      {"Pause", "Pause"},
      {"NumLock", "Numlock"},
      {"ScrollLock", "ScrollLock"},
      {"PrintScreen", "PrintScreen"},
      {"ContextMenu", "Menu"},
  };
  for (const Same& s : kNamed) {
    if (key == s.dom) return std::string(s.sdl);
  }
  if (key == "Shift") return right ? "Right Shift" : "Left Shift";
  if (key == "Control") return right ? "Right Ctrl" : "Left Ctrl";
  if (key == "Alt") return right ? "Right Alt" : "Left Alt";
  if (key == "AltGraph") return "Right Alt";
  if (key == "Meta") return right ? "Right GUI" : "Left GUI";
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
    bool digits = true;
    for (char c : key.substr(1)) digits = digits && c >= '0' && c <= '9';
    if (digits) return std::string(key);
  }
  // A key that types a character is named by it, a letter in capitals; a longer name is a key the
  // game has no name for ("Dead", "Unidentified", media keys).
  const auto lead = static_cast<unsigned char>(key.empty() ? 0 : key[0]);
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (key.empty() || key.size() != length || lead < 0x21 || lead == 0x7F) return std::nullopt;
  std::string name(key);
  if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

bool PageInput::key_down(std::string_view key, bool repeat, std::string_view code, int location,
                         double at_ms) {
  if (key == "Escape" || key == "Backspace") {
    if (!repeat) back(at_ms);
    return true;
  }
  const bool scrolls = key == " " || key == "ArrowLeft" || key == "ArrowRight" ||
                       key == "ArrowUp" || key == "ArrowDown";
  if (repeat) return scrolls;
  const std::optional<std::string> name = sdl_key_name(key, location);
  if (!name) return false;
  // The up names the key as its down did, though Shift may have changed what it types since.
  const std::string id = code.empty() ? *name : std::string(code);
  if (held_.count(id)) return scrolls;
  held_[id] = *name;
  button(true, *name, at_ms);
  return scrolls;
}

void PageInput::key_up(std::string_view code, double at_ms) {
  const auto it = held_.find(code);
  if (it == held_.end()) return;
  button(false, it->second, at_ms);
  held_.erase(it);
}

void PageInput::focus_lost(double at_ms) {
  for (const auto& [code, name] : held_) button(false, name, at_ms);
  held_.clear();
  pending_.focus_lost = true;
}

void PageInput::back(double at_ms) {
  pending_.keys.push_back(kKeyBack);
  key_ms_.push_back(at_ms);
}

InputFrame PageInput::take(double frame_start_ms) {
  // A time not given (NaN, or 0 from a browser that does not stamp its events) or later than the
  // frame's start is the start.
  const auto age = [&](double at_ms) {
    const double us = (frame_start_ms - at_ms) * 1000;
    return at_ms > 0 && us > 0 ? us : 0.0;
  };
  InputFrame out = std::move(pending_);
  for (size_t i = 0; i < out.pointers.size(); ++i) out.pointers[i].age_us = age(pointer_ms_[i]);
  for (size_t i = 0; i < out.buttons.size(); ++i) out.buttons[i].age_us = age(button_ms_[i]);
  for (size_t i = 0; i < out.keys.size(); ++i) out.keys[i].age_us = age(key_ms_[i]);
  pending_ = {};
  pointer_ms_.clear();
  button_ms_.clear();
  key_ms_.clear();
  return out;
}

}  // namespace tf
