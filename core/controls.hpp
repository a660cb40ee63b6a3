// Keys and game-controller buttons as the game uses them. The platforms report buttons by name
// (platform/platform.hpp); the table read from settings.ini says which names play which lane and
// which pause, and every frame the controls turn the frame's buttons into action codes that reach
// the entities' key handlers like the back key does:
//
//   [keys]                      [pad]
//   lane1=F,Left                lane1=x,leftshoulder,dpleft,b0
//   lane2=G,Down                lane2=a,y,dpdown,b1
//   lane3=H,Right               lane3=b,rightshoulder,dpright,b2
//   pause=P                     pause=start
//
// Names are SDL's (case does not matter), several per action separated by commas. A missing or
// empty value takes the default above; a name that is not a key or button is left out with one
// line on standard error, and a setting left with no name at all keeps its default.
//
// Fixed, whatever the table says: Escape and Backspace (and the pad's back button) are the back
// key; on the menus the arrow keys and the pad's d-pad move the focus, Return, Space, Keypad Enter
// and the pad's a and start act on it, and the pad's b is the back key there too.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lanes.hpp"
#include "platform/ini_store.hpp"
#include "platform/platform.hpp"

namespace tf {

// Action codes, handed to key handlers beside the back key (kKeyBack, 8).
enum ControlCode : int {
  kCodeLaneDown = 1001,  // lane 1..3: 1001..1003
  kCodeLaneUp = 1011,    // lane 1..3: 1011..1013
  kCodePause = 1020,
  kCodeFocusLost = 1021,
  kCodeResumeTap = 1022,  // a touch while a play is paused (made by the pause, not by the table)
  kCodeMenuLeft = 1030,
  kCodeMenuRight,
  kCodeMenuUp,
  kCodeMenuDown,
  kCodeMenuConfirm,
  // A character typed while text is asked for: kCodeText + its code (printable ASCII).
  kCodeText = 1100,
};
constexpr bool is_text_code(int code) {
  return code >= kCodeText + 0x20 && code <= kCodeText + 0x7e;
}
constexpr int lane_down_code(int lane) {
  return kCodeLaneDown + lane - 1;
}
constexpr int lane_up_code(int lane) {
  return kCodeLaneUp + lane - 1;
}

// The names bound to each action of one device.
struct Binding {
  std::array<std::vector<std::string>, kLanes.size()> lane;  // by lane, from lane 1
  std::vector<std::string> pause;
};

struct ControlSettings {
  Binding keys;
  Binding pad;
};

ControlSettings default_controls();

// A key name as SDL spells it ("left shift" -> "Left Shift", "f" -> "F"), or nullopt when it names
// no key. The back keys have no names here (they come as the back key and nothing else).
std::optional<std::string> canonical_key_name(std::string_view name);
// A game-controller button name ("A" -> "a") or a joystick button "b0".."b63", or nullopt. The
// back button is one, but the settings cannot bind it: it is the back key.
std::optional<std::string> canonical_pad_button(std::string_view name);

// Reads [keys] and [pad] of settings.ini in one open-read-close bracket; every problem is one line
// handed to warn.
ControlSettings read_control_settings(IniStore& ini,
                                      const std::function<void(const std::string&)>& warn);

class Controls {
 public:
  Controls() { set(default_controls()); }
  void set(const ControlSettings& settings);
  const ControlSettings& settings() const { return settings_; }

  // Appends the codes of the frame's buttons and focus loss to in.keys, in the order they came,
  // each with its button's time.
  // in_play: the play screen is current (the pad's b is a lane there, not the back key).
  void translate(InputFrame& in, bool in_play);

  // While the play's pause menu shows, the arrows and the d-pad move its focus and Return, Space,
  // Keypad Enter or the pad's a act on it (b stays a lane; start, the pause button, goes on first).
  void set_play_menu(bool on) { play_menu_ = on; }

  // Binding: the next key or pad button to go down is taken as it is, playing nothing, until
  // take_captured() hands it over; the back key (and the pad's back button) still comes as the
  // back key, so that it can call the binding off.
  void begin_capture() {
    capturing_ = true;
    captured_.reset();
  }
  void end_capture() {
    capturing_ = false;
    captured_.reset();
  }
  bool capturing() const { return capturing_; }
  std::optional<ButtonEvent> take_captured() {
    auto c = std::move(captured_);
    captured_.reset();
    if (c) capturing_ = false;
    return c;
  }

  // Lefty: a key plays the lane at the mirrored place (the lanes are shown mirrored); pad
  // buttons keep their lanes.
  void set_mirrored_lanes(bool on) { mirrored_ = on; }

  // The menus show their focus once keys or a pad have been used on them, until the next touch.
  bool show_focus() const { return show_focus_; }
  // What the focus last acted on, so the next screen can start its focus on the same kind of item.
  int last_activated = 0;
  // While a screen asks for text (a search), a key that types a character (a letter, a digit,
  // punctuation, Space) gives its text code instead of what it does otherwise; the other keys
  // (arrows, Return, the back key) stay as they are.
  bool text_entry = false;

 private:
  ControlSettings settings_;
  // Lower-case names, for matching what the platforms report.
  std::array<std::vector<std::string>, kLanes.size()> key_lanes_, pad_lanes_;
  std::vector<std::string> key_pause_, pad_pause_;
  bool show_focus_ = false;
  bool mirrored_ = false;
  bool play_menu_ = false;
  bool capturing_ = false;
  std::optional<ButtonEvent> captured_;
};

// The names bound to an action as settings.ini spells them ("F,Left").
std::string joined_names(const std::vector<std::string>& names);

// Binds one key or pad button to one action (a lane 1..3, or 0 for pause), alone: the name is
// taken off the device's other actions, and one left with no name at all takes the action's old
// names (the two swap). nullopt when the name cannot be bound (the back keys).
std::optional<ControlSettings> bind(const ControlSettings& now, const ButtonEvent& button,
                                    int action);
// Writes the key and pad settings that differ between before and after into settings.ini, in one
// bracket (a reset writes every one that is not its default already).
void write_control_changes(IniStore& ini, const ControlSettings& before,
                           const ControlSettings& after);

}  // namespace tf
