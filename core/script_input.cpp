#include "core/script_input.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <tuple>

#include "core/controls.hpp"
#include "core/runtime.hpp"
#include "core/text_lines.hpp"

namespace tf {

namespace {
[[noreturn]] void bad(int line, const std::string& what) {
  throw ScriptError("input line " + std::to_string(line) + ": " + what);
}

// A whole number that fits in 64 bits.
bool parse_uint(const std::string& s, uint64_t& out) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  out = std::strtoull(s.c_str(), nullptr, 10);
  return errno != ERANGE;
}

// A finite real.
bool parse_real(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && std::isfinite(out);
}
}  // namespace

std::string quote_word(std::string_view word) {
  constexpr size_t kShown = 40;
  std::string out = "'";
  for (const char c : word.substr(0, kShown)) {
    out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  }
  out += word.size() > kShown ? "...'" : "'";
  return out;
}

std::vector<ScriptEvent> parse_script(const std::string& text, const Runtime& rt) {
  std::vector<ScriptEvent> out;
  size_t taps = 0;
  for_each_line(text, Comments::kAnywhere, [&](int line_no, const std::string& line) {
    std::vector<std::string> w = words_of(line);
    ScriptEvent ev;
    ev.line = line_no;
    if (w.size() > 2 && w.back().size() > 1 && w.back()[0] == '@') {
      double ms = 0;
      if (!parse_real(w.back().substr(1), ms) || ms > 0 || ms < -kMaxScriptAgeMs)
        bad(line_no, "a time is @-1000 to @0 ms before the frame, got " + quote_word(w.back()));
      ev.age_us = -ms * 1000;
      w.pop_back();
    }
    if (!parse_uint(w[0], ev.frame) || ev.frame == 0)
      bad(line_no, "expected a frame number from 1, got " + quote_word(w[0]));
    if (w.size() < 2) bad(line_no, "missing event word");
    if ((w[1] == "key" || w[1] == "pad") && w.size() >= 4 && (w[2] == "down" || w[2] == "up")) {
      // A key name may hold blanks ("Left Shift"): the rest of the line is the name.
      std::string name = w[3];
      for (size_t i = 4; i < w.size(); ++i) name += " " + w[i];
      const bool key = w[1] == "key";
      const auto canonical = key ? canonical_key_name(name) : canonical_pad_button(name);
      if (!canonical)
        bad(line_no, std::string("unknown ") + (key ? "key " : "pad button ") + quote_word(name));
      ev.kind = ScriptEvent::Kind::kButton;
      ev.button = {key ? ButtonEvent::Device::kKey : ButtonEvent::Device::kPad, w[2] == "down",
                   *canonical};
      out.push_back(ev);
      return true;
    }
    if (w[1] == "pad") bad(line_no, "expected 'pad down BUTTON' or 'pad up BUTTON'");
    if (w[1] == "key") {
      if (w.size() != 3 || w[2] != "back")
        bad(line_no, "expected 'key back', 'key down NAME' or 'key up NAME'");
      ev.kind = ScriptEvent::Kind::kKey;
      ev.key = kKeyBack;
      out.push_back(ev);
      return true;
    }
    if (w[1] != "down" && w[1] != "up" && w[1] != "tap")
      bad(line_no, "unknown word " + quote_word(w[1]));
    if (w.size() != 4) bad(line_no, "expected FRAME " + w[1] + " POINTER TARGET");
    uint64_t pointer = 0;
    if (!parse_uint(w[2], pointer) || pointer >= kMaxPointers)
      bad(line_no, "pointers are 0 to 3, got " + quote_word(w[2]));
    ev.pointer = static_cast<int>(pointer);
    const std::string& target = w[3];
    if (auto comma = target.find(','); comma != std::string::npos) {
      double x = 0, y = 0;
      if (!parse_real(target.substr(0, comma), x) || !parse_real(target.substr(comma + 1), y)) {
        bad(line_no, "bad position " + quote_word(target));
      }
      ev.x = x;
      ev.y = y;
    } else {
      const TypeInfo* type = rt.find_type(target);
      if (!type) bad(line_no, "unknown entity type " + quote_word(target));
      if (!type->has_shape) bad(line_no, target + " has no shape to touch");
      ev.target = target;
    }
    if (w[1] == "tap") {
      if (ev.frame == UINT64_MAX) bad(line_no, "a tap's release needs the frame after it");
      ev.kind = ScriptEvent::Kind::kDown;
      ev.tap = ++taps;
      out.push_back(ev);
      ev.kind = ScriptEvent::Kind::kUp;
      ev.frame += 1;
      ev.age_us = 0;  // the release, at the next frame's start
      out.push_back(ev);
    } else {
      ev.kind = w[1] == "down" ? ScriptEvent::Kind::kDown : ScriptEvent::Kind::kUp;
      out.push_back(ev);
    }
    return true;
  });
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
      in.keys.push_back({ev.key, ev.age_us});
      continue;
    }
    if (ev.kind == ScriptEvent::Kind::kButton) {
      in.buttons.push_back(ev.button);
      in.buttons.back().age_us = ev.age_us;
      continue;
    }
    double x = 0, y = 0;
    const auto landed = tap_at_.find(ev.tap);
    if (ev.kind == ScriptEvent::Kind::kUp && landed != tap_at_.end()) {
      // A tap's release lands where its press did, even if what it pressed is gone by then (a
      // thumbnail that starts its song on the press).
      std::tie(x, y) = landed->second;
      tap_at_.erase(landed);
    } else if (ev.x) {
      x = *ev.x;
      y = *ev.y;
    } else {
      const TypeInfo* t = rt.find_type(ev.target);
      Entity* e = t ? rt.first(t->id) : nullptr;
      if (!e) {
        throw ScriptError("input line " + std::to_string(ev.line) + ": no " + ev.target +
                          " on screen " + rt.screen().name + " at frame " + std::to_string(frame));
      }
      const Rect r = rt.world_shape(*e);
      x = (r.x1 + r.x2) / 2;
      y = (r.y1 + r.y2) / 2;
    }
    if (ev.tap && ev.kind == ScriptEvent::Kind::kDown) tap_at_[ev.tap] = {x, y};
    in.pointers.push_back(
        {ev.kind == ScriptEvent::Kind::kDown ? PointerEvent::Kind::kDown : PointerEvent::Kind::kUp,
         ev.pointer, x, y, ev.age_us});
  }
}

}  // namespace tf
