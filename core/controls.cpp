#include "core/controls.hpp"

#include <algorithm>
#include <tuple>

namespace tf {

namespace {

// SDL's names of the keys that do not type a character (a key that types one is named by it).
constexpr std::string_view kNamedKeys[] = {
    "Return",      "Tab",       "Space",      "CapsLock",   "PrintScreen",  "ScrollLock",
    "Pause",       "Insert",    "Home",       "PageUp",     "Delete",       "End",
    "PageDown",    "Right",     "Left",       "Down",       "Up",           "Numlock",
    "Keypad /",    "Keypad *",  "Keypad -",   "Keypad +",   "Keypad Enter", "Keypad 1",
    "Keypad 2",    "Keypad 3",  "Keypad 4",   "Keypad 5",   "Keypad 6",     "Keypad 7",
    "Keypad 8",    "Keypad 9",  "Keypad 0",   "Keypad .",   "Keypad =",     "Application",
    "Menu",        "Left Ctrl", "Left Shift", "Left Alt",   "Left GUI",     "Right Ctrl",
    "Right Shift", "Right Alt", "Right GUI",  "ModeSwitch", "F1",           "F2",
    "F3",          "F4",        "F5",         "F6",         "F7",           "F8",
    "F9",          "F10",       "F11",        "F12",        "F13",          "F14",
    "F15",         "F16",       "F17",        "F18",        "F19",          "F20",
    "F21",         "F22",       "F23",        "F24",
};

constexpr std::string_view kPadButtons[] = {
    "a",
    "b",
    "x",
    "y",
    "back",
    "guide",
    "start",
    "leftstick",
    "rightstick",
    "leftshoulder",
    "rightshoulder",
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
    "misc1",
    "paddle1",
    "paddle2",
    "paddle3",
    "paddle4",
    "touchpad",
};
constexpr int kJoystickButtons = 64;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool same(std::string_view a, std::string_view b) {
  return lower(a) == lower(b);
}

// Length of the UTF-8 sequence that a lead byte starts, 0 for a byte that cannot start one.
size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

// One character that a key can type: a printable ASCII character other than the blank and the
// list separator, or one whole UTF-8 sequence (keys of other layouts).
bool is_one_character(std::string_view s) {
  if (s.empty()) return false;
  const auto lead = static_cast<unsigned char>(s[0]);
  const size_t n = utf8_length(lead);
  if (n == 0 || s.size() != n) return false;
  if (n == 1) return lead > ' ' && lead < 0x7F && lead != ',';
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

std::string join(const std::vector<std::string>& names, const char* separator = ",") {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : separator) + n;
  return out;
}

std::vector<std::string> split_names(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string_view::npos ? text.size() : comma;
    if (std::string name = trim(text.substr(start, end - start)); !name.empty())
      out.push_back(std::move(name));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Reads one setting; bad names are left out and reported in one line.
void read_names(IniStore& ini, const char* section, const char* key,
                std::optional<std::string> (*canonical)(std::string_view), const char* what,
                std::vector<std::string>& names,
                const std::function<void(const std::string&)>& warn) {
  const std::string text = ini.read_text(section, key, "");
  if (text.empty()) return;
  std::vector<std::string> good, bad;
  for (const std::string& name : split_names(text)) {
    if (auto c = canonical(name)) {
      if (std::find(good.begin(), good.end(), *c) == good.end()) good.push_back(*c);
    } else {
      bad.push_back("'" + name + "'");
    }
  }
  if (!bad.empty()) {
    std::string line = std::string(kSettingsFile) + " [" + section + "] " + key + ": " +
                       (bad.size() == 1 ? std::string("not a ") + what + ": " + bad[0]
                                        : std::string("not ") + what + "s: " + join(bad, ", "));
    if (good.empty()) line += "; keeping " + join(names);
    warn(line);
  }
  if (!good.empty()) names = std::move(good);
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::vector<std::string> lowered(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(lower(n));
  return out;
}

// The pad's back button is the back key and plays nothing else.
std::optional<std::string> bindable_pad_button(std::string_view name) {
  auto c = canonical_pad_button(name);
  if (c && *c == "back") return std::nullopt;
  return c;
}

}  // namespace

ControlSettings default_controls() {
  ControlSettings s;
  s.keys.lane = {{{"F", "Left"}, {"G", "Down"}, {"H", "Right"}}};
  s.keys.pause = {"P"};
  s.pad.lane = {{{"x", "leftshoulder", "dpleft", "b0"},
                 {"a", "y", "dpdown", "b1"},
                 {"b", "rightshoulder", "dpright", "b2"}}};
  s.pad.pause = {"start"};
  return s;
}

std::optional<std::string> canonical_key_name(std::string_view name) {
  for (std::string_view known : kNamedKeys) {
    if (same(name, known)) return std::string(known);
  }
  if (!is_one_character(name)) return std::nullopt;
  std::string c(name);
  if (c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<char>(c[0] - 'a' + 'A');
  return c;
}

std::optional<std::string> canonical_pad_button(std::string_view name) {
  for (std::string_view known : kPadButtons) {
    if (same(name, known)) return std::string(known);
  }
  const std::string n = lower(name);
  if (n.size() < 2 || n.size() > 3 || n[0] != 'b') return std::nullopt;
  int index = 0;
  for (size_t i = 1; i < n.size(); ++i) {
    if (n[i] < '0' || n[i] > '9') return std::nullopt;
    index = index * 10 + (n[i] - '0');
  }
  if (index >= kJoystickButtons || (n.size() == 3 && n[1] == '0')) return std::nullopt;
  return n;
}

ControlSettings read_control_settings(IniStore& ini,
                                      const std::function<void(const std::string&)>& warn) {
  ControlSettings s = default_controls();
  const auto setting = [](const LaneRow& lane) { return "lane" + std::to_string(lane.lane); };
  ini.open(kSettingsFile);
  for (size_t i = 0; i < kLanes.size(); ++i) {
    read_names(ini, "keys", setting(kLanes[i]).c_str(), canonical_key_name, "key name",
               s.keys.lane[i], warn);
  }
  read_names(ini, "keys", "pause", canonical_key_name, "key name", s.keys.pause, warn);
  for (size_t i = 0; i < kLanes.size(); ++i) {
    read_names(ini, "pad", setting(kLanes[i]).c_str(), bindable_pad_button, "pad button",
               s.pad.lane[i], warn);
  }
  read_names(ini, "pad", "pause", bindable_pad_button, "pad button", s.pad.pause, warn);
  ini.close();
  return s;
}

void Controls::set(const ControlSettings& settings) {
  settings_ = settings;
  for (size_t i = 0; i < kLanes.size(); ++i) {
    key_lanes_[i] = lowered(settings.keys.lane[i]);
    pad_lanes_[i] = lowered(settings.pad.lane[i]);
  }
  key_pause_ = lowered(settings.keys.pause);
  pad_pause_ = lowered(settings.pad.pause);
}

std::string joined_names(const std::vector<std::string>& names) {
  return join(names);
}

std::optional<ControlSettings> bind(const ControlSettings& now, const ButtonEvent& button,
                                    int action) {
  const bool key = button.device == ButtonEvent::Device::kKey;
  const std::optional<std::string> name =
      key ? canonical_key_name(button.name) : bindable_pad_button(button.name);
  if (!name) return std::nullopt;
  ControlSettings s = now;
  Binding& b = key ? s.keys : s.pad;
  const Binding& defaults = key ? default_controls().keys : default_controls().pad;
  auto names_of = [](Binding& d, int a) -> std::vector<std::string>& {
    return a == 0 ? d.pause : d.lane[static_cast<size_t>(a - 1)];
  };
  const std::vector<std::string> old = names_of(b, action);
  names_of(b, action) = {*name};
  for (int other = 0; other <= static_cast<int>(kLanes.size()); ++other) {
    if (other == action) continue;
    std::vector<std::string>& list = names_of(b, other);
    std::erase(list, *name);
    if (!list.empty()) continue;
    // It had only this name: it takes the names the bound action had (or, failing those, its
    // own defaults), so that no action is left unplayable.
    for (const auto& n : old)
      if (n != *name) list.push_back(n);
    if (list.empty()) {
      Binding d = defaults;
      for (const auto& n : names_of(d, other))
        if (n != *name) list.push_back(n);
    }
  }
  return s;
}

void write_control_changes(IniStore& ini, const ControlSettings& before,
                           const ControlSettings& after) {
  ini.open(kSettingsFile);
  const auto write = [&](const char* section, const std::string& key,
                         const std::vector<std::string>& was, const std::vector<std::string>& is) {
    if (was != is) ini.write_text(section, key, join(is));
  };
  for (const auto& [section, was, is] : {std::tuple{"keys", &before.keys, &after.keys},
                                         std::tuple{"pad", &before.pad, &after.pad}}) {
    for (size_t i = 0; i < kLanes.size(); ++i) {
      write(section, "lane" + std::to_string(kLanes[i].lane), was->lane[i], is->lane[i]);
    }
    write(section, "pause", was->pause, is->pause);
  }
  ini.close();
}

void Controls::translate(InputFrame& in, bool in_play) {
  for (const PointerEvent& p : in.pointers) {
    if (p.kind == PointerEvent::Kind::kDown) show_focus_ = false;
  }
  if (capturing_) {
    // Binding: the first button down is the one wanted; nothing of the frame's buttons plays.
    for (const ButtonEvent& b : in.buttons) {
      if (!b.down) continue;
      if (b.device == ButtonEvent::Device::kPad && lower(b.name) == "back") {
        in.keys.push_back(kKeyBack);
        break;
      }
      if (!captured_) captured_ = b;
    }
    if (in.focus_lost) in.keys.push_back(kCodeFocusLost);
    return;
  }
  const bool menus = !in_play || play_menu_;
  for (const ButtonEvent& b : in.buttons) {
    const std::string name = lower(b.name);
    const bool key = b.device == ButtonEvent::Device::kKey;
    if (key && text_entry) {
      const bool one = name.size() == 1 && name[0] > 0x20 && name[0] < 0x7f;
      if (one || name == "space") {
        if (b.down) in.keys.push_back(kCodeText + (one ? name[0] : ' '));
        continue;
      }
    }
    const auto& lanes = key ? key_lanes_ : pad_lanes_;
    for (size_t i = 0; i < kLanes.size(); ++i) {
      const int lane = key && mirrored_ ? kLanes[kLanes.size() - 1 - i].lane : kLanes[i].lane;
      if (contains(lanes[i], name))
        in.keys.push_back({b.down ? lane_down_code(lane) : lane_up_code(lane), b.age_us});
    }
    if (!b.down) continue;
    if (contains(key ? key_pause_ : pad_pause_, name)) in.keys.push_back({kCodePause, b.age_us});
    int menu = 0;
    if (key) {
      if (name == "left") menu = kCodeMenuLeft;
      if (name == "right") menu = kCodeMenuRight;
      if (name == "up") menu = kCodeMenuUp;
      if (name == "down") menu = kCodeMenuDown;
      if (name == "return" || name == "space" || name == "keypad enter") menu = kCodeMenuConfirm;
    } else {
      if (name == "dpleft") menu = kCodeMenuLeft;
      if (name == "dpright") menu = kCodeMenuRight;
      if (name == "dpup") menu = kCodeMenuUp;
      if (name == "dpdown") menu = kCodeMenuDown;
      if (name == "a" || name == "start") menu = kCodeMenuConfirm;
      if (name == "back" || (name == "b" && !in_play)) in.keys.push_back({kKeyBack, b.age_us});
    }
    if (menu != 0 && menus) {
      in.keys.push_back({menu, b.age_us});
      show_focus_ = true;
    }
  }
  if (in.focus_lost) in.keys.push_back(kCodeFocusLost);
}

}  // namespace tf
