// Collects the page's input events between two game frames and turns them into the game's terms:
// pointers numbered 0..3 in order of arrival (every changed point of a touch event, so chords
// count), positions mapped from CSS pixels of the page into screen units through the letterbox,
// the back key (Escape, Backspace, the page's history back) as key code 8, every other key by the
// name SDL gives it on the desktop (so settings.ini reads the same in both), and the page losing
// the player's eye (hidden, or the window losing focus). Each event may come with its time on the
// page's clock (the DOM event's timeStamp, milliseconds); take() makes it the event's age at the
// frame's start.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/letterbox.hpp"
#include "platform/common/pointer_slots.hpp"
#include "platform/platform.hpp"

namespace tf {

struct TouchPoint {
  int64_t id = 0;        // the browser's touch identifier
  double x = 0, y = 0;   // CSS pixels from the canvas's top-left corner
  bool changed = false;  // among the touch event's changed touches
};

class PageInput {
 public:
  enum class TouchKind { kStart, kMove, kEnd, kCancel };

  // Where the screen stands on the canvas: the canvas is css_w x css_h CSS pixels on the page and
  // px_w x px_h pixels inside, and the letterbox shows the design screen in view (canvas pixels).
  // Page coordinates map through both.
  void set_letterbox(double css_w, double css_h, int px_w, int px_h, const Viewport& view);

  // An event's time when the page does not say.
  static constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();

  void touch(TouchKind kind, const TouchPoint* points, int count, double at_ms = kNoTime);
  // Mouse buttons as the DOM numbers them; only the main button (0) is a pointer.
  void mouse_down(int button, double x, double y, double at_ms = kNoTime);
  void mouse_up(int button, double x, double y, double at_ms = kNoTime);
  void mouse_move(double x, double y, double at_ms = kNoTime);
  // A key as the DOM names it (KeyboardEvent.key, .code and .location); true when the page's
  // default action is to be blocked (Backspace going back, the arrows and Space scrolling).
  bool key_down(std::string_view key, bool repeat, std::string_view code = {}, int location = 0,
                double at_ms = kNoTime);
  void key_up(std::string_view code, double at_ms = kNoTime);
  void back(double at_ms = kNoTime);
  // Lets go of every key held (the page cannot see keys released while it is away).
  void focus_lost(double at_ms = kNoTime);

  // SDL's name of a key the DOM names so, or nullopt for one the game has no name for.
  static std::optional<std::string> sdl_key_name(std::string_view key, int location);

  // Every event since the last call, aged from the frame's start on the page's clock (events
  // without a time, or with none given here, at that start).
  InputFrame take(double frame_start_ms = kNoTime);

 private:
  static constexpr int64_t kMouse = -1;  // touch identifiers are never negative

  void pointer(PointerEvent::Kind kind, int number, double x, double y, double at_ms);
  void button(bool down, const std::string& name, double at_ms);

  PointerSlots slots_;
  InputFrame pending_;
  // The page's times of pending_'s pointers, buttons and keys, in their order.
  std::vector<double> pointer_ms_, button_ms_, key_ms_;
  std::map<std::string, std::string, std::less<>> held_;  // DOM code -> name sent at its down
  double px_per_css_x_ = 1, px_per_css_y_ = 1;
  Viewport view_{0, 0, static_cast<int>(kDesignWidth), static_cast<int>(kDesignHeight)};
};

}  // namespace tf
