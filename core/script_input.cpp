#include "core/script_input.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "core/controls.hpp"
#include "core/runtime.hpp"

namespace tf {

namespace {
[[noreturn]] void bad(int line, const std::string& what) {
  throw ScriptError("input line " + std::to_string(line) + ": " + what);
}

bool parse_uint(const std::string& s, uint64_t& out) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::strtoull(s.c_str(), nullptr, 10);
  return true;
}

bool parse_real(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size();
}
}  // namespace

std::vector<ScriptEvent> parse_script(const std::string& text, const Runtime& rt) {
  std::vector<ScriptEvent> out;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  while (std::getline(in, raw)) {
    ++line_no;
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream line(raw);
    std::vector<std::string> w;
    for (std::string word; line >> word;) w.push_back(word);
    if (w.empty()) continue;
    ScriptEvent ev;
    ev.line = line_no;
    if (!parse_uint(w[0], ev.frame) || ev.frame == 0)
      bad(line_no, "expected a frame number from 1, got '" + w[0] + "'");
    if (w.size() < 2) bad(line_no, "missing event word");
    if ((w[1] == "key" || w[1] == "pad") && w.size() >= 4 && (w[2] == "down" || w[2] == "up")) {
      // A key name may hold blanks ("Left Shift"): the rest of the line is the name.
      std::string name = w[3];
      for (size_t i = 4; i < w.size(); ++i) name += " " + w[i];
      const bool key = w[1] == "key";
      const auto canonical = key ? canonical_key_name(name) : canonical_pad_button(name);
      if (!canonical)
        bad(line_no, std::string("unknown ") + (key ? "key" : "pad button") + " '" + name + "'");
      ev.kind = ScriptEvent::Kind::kButton;
      ev.button = {key ? ButtonEvent::Device::kKey : ButtonEvent::Device::kPad, w[2] == "down",
                   *canonical};
      out.push_back(ev);
      continue;
    }
    if (w[1] == "pad") bad(line_no, "expected 'pad down BUTTON' or 'pad up BUTTON'");
    if (w[1] == "key") {
      if (w.size() != 3 || w[2] != "back")
        bad(line_no, "expected 'key back', 'key down NAME' or 'key up NAME'");
      ev.kind = ScriptEvent::Kind::kKey;
      ev.key = kKeyBack;
      out.push_back(ev);
      continue;
    }
    if (w[1] != "down" && w[1] != "up" && w[1] != "tap")
      bad(line_no, "unknown word '" + w[1] + "'");
    if (w.size() != 4) bad(line_no, "expected FRAME " + w[1] + " POINTER TARGET");
    uint64_t pointer = 0;
    if (!parse_uint(w[2], pointer) || pointer > 255) bad(line_no, "bad pointer '" + w[2] + "'");
    ev.pointer = static_cast<int>(pointer);
    const std::string& target = w[3];
    if (auto comma = target.find(','); comma != std::string::npos) {
      double x = 0, y = 0;
      if (!parse_real(target.substr(0, comma), x) || !parse_real(target.substr(comma + 1), y)) {
        bad(line_no, "bad position '" + target + "'");
      }
      ev.x = x;
      ev.y = y;
    } else {
      if (!rt.find_type(target)) bad(line_no, "unknown entity type '" + target + "'");
      ev.target = target;
    }
    if (w[1] == "tap") {
      ev.kind = ScriptEvent::Kind::kDown;
      out.push_back(ev);
      ev.kind = ScriptEvent::Kind::kUp;
      ev.frame += 1;
      out.push_back(ev);
    } else {
      ev.kind = w[1] == "down" ? ScriptEvent::Kind::kDown : ScriptEvent::Kind::kUp;
      out.push_back(ev);
    }
  }
  return out;
}

ScriptInput::ScriptInput(std::vector<ScriptEvent> events) : events_(std::move(events)) {
  std::stable_sort(events_.begin(), events_.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
}

void ScriptInput::add_events(uint64_t frame, Runtime& rt, InputFrame& in) {
  while (next_ < events_.size() && events_[next_].frame < frame) ++next_;
  for (; next_ < events_.size() && events_[next_].frame == frame; ++next_) {
    const ScriptEvent& ev = events_[next_];
    if (ev.kind == ScriptEvent::Kind::kKey) {
      in.keys.push_back(ev.key);
      continue;
    }
    if (ev.kind == ScriptEvent::Kind::kButton) {
      in.buttons.push_back(ev.button);
      continue;
    }
    double x = 0, y = 0;
    if (ev.x) {
      x = *ev.x;
      y = *ev.y;
    } else {
      const TypeInfo* t = rt.find_type(ev.target);
      Entity* e = t ? rt.first(t->id) : nullptr;
      if (!e || !t->has_shape) {
        throw ScriptError("input line " + std::to_string(ev.line) + ": no " + ev.target +
                          " on screen " + rt.screen().name + " at frame " + std::to_string(frame));
      }
      const Rect r = rt.world_shape(*e);
      x = (r.x1 + r.x2) / 2;
      y = (r.y1 + r.y2) / 2;
    }
    in.pointers.push_back(
        {ev.kind == ScriptEvent::Kind::kDown ? PointerEvent::Kind::kDown : PointerEvent::Kind::kUp,
         ev.pointer, x, y});
  }
}

}  // namespace tf
