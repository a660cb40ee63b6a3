// The platform: one object per backend (headless, offscreen, desktop, web) that owns the window or
// its stand-in, the clock, the input devices and the services behind the other seams.
//
// The frame loop (core/frame_loop) drives it like this, once per frame:
//   us = next_frame(fps)     wait until the frame is due; the previous frame's duration in us
//   in = poll_input()        pointer and key events since the last poll, in screen units
//   ... the game's frame, drawing through renderer() ...
// What every implementation guarantees:
// - Pointers are numbered 0..3 in order of arrival; a number is reused only once its pointer is up.
//   Positions are screen units (design size, y down), mapped through the letterbox.
// - The device's back button (Escape, Backspace, Android back) arrives as key code 8, and only so.
// - Other keys and game-controller buttons arrive as ButtonEvents, by name, without key repeats.
// - focus_lost is set when the window (or the page) stops being the one the player looks at.
// - quit_requested is set when the user closes the window.
// - Every pointer event, button event and key press says when it happened: age_us, how long
//   before the frame that takes it began (0 when at that start or when the platform cannot tell,
//   never negative). The desktop stamps SDL's events as they come (it waits for them while it
//   waits for the next frame, so a press made while a frame is being worked on is stamped when
//   that work is done, to within a millisecond otherwise); the browser takes the DOM event's
//   timeStamp against the display callback's; headless runs take the frame's start unless the
//   input script gives a time. The game reads the times on its own frame clock
//   (Runtime::clock_us, PointerState::down_us, Runtime::input_us).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/ads.hpp"
#include "platform/audio.hpp"
#include "platform/file_store.hpp"
#include "platform/ini_store.hpp"
#include "platform/renderer.hpp"

namespace tf {

inline constexpr double kDesignWidth = 480.0;
inline constexpr double kDesignHeight = 800.0;
inline constexpr int kKeyBack = 8;
inline constexpr int kMaxPointers = 4;

// Where a platform with a save folder keeps what the game can make again from the player's files.
inline std::filesystem::path cache_dir_of(const std::filesystem::path& save_dir) {
  return save_dir / "cache";
}

struct PointerEvent {
  enum class Kind { kDown, kUp, kMove };
  Kind kind = Kind::kDown;
  int pointer = 0;
  double x = 0, y = 0;
  double age_us = 0;  // how long before the frame began (see above)
};

// A key or a controller button going down or up. Names are SDL's: keys as SDL_GetKeyName gives
// them ("F", "Left", "Return", "Keypad Enter"), game-controller buttons as
// SDL_GameControllerGetStringForButton does ("a", "start", "dpleft"), and the buttons of a plain
// joystick (a guitar controller) "b0", "b1", ... as in SDL's controller mappings.
struct ButtonEvent {
  enum class Device { kKey, kPad };
  Device device = Device::kKey;
  bool down = true;
  std::string name;
  double age_us = 0;
};

// A key code with the moment it was pressed. It converts to and from its code (a code alone is a
// press at the frame's start), so code that deals in codes alone reads as it did.
struct KeyPress {
  int code = 0;
  double age_us = 0;
  KeyPress() = default;
  KeyPress(int c, double age = 0) : code(c), age_us(age) {}  // NOLINT: a code is a press
  operator int() const { return code; }                      // NOLINT
};

struct InputFrame {
  std::vector<PointerEvent> pointers;
  std::vector<KeyPress> keys;
  bool quit_requested = false;
  std::vector<ButtonEvent> buttons;
  bool focus_lost = false;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Renderer& renderer() = 0;
  virtual Audio& audio() = 0;
  virtual IniStore& ini() = 0;
  virtual AdService& ads() = 0;
  virtual int64_t next_frame(double fps) = 0;
  virtual InputFrame poll_input() = 0;
  // The switch a platform would have for a quick double tap counting as a second-button click.
  // None of ours has one to turn off: touches are taken as touches (never turned into mouse
  // clicks) and only the left mouse button is a pointer, so a double tap is two taps whatever
  // `on` says, and the call changes nothing.
  virtual void set_double_tap_is_right_click(bool on) = 0;
  // The game has ended itself (quit button, back key on the title screen).
  virtual void game_ended() {}
  // Whether the recordings behind these sound ids can be played now. A platform that fetches
  // recordings on demand (the browser) starts fetching the missing ones, ahead of anything else,
  // and says no until all of them are in; elsewhere they are always on the device.
  virtual bool sounds_ready(std::span<const int> /*ids*/) { return true; }
  // A folder of the game's own for what it can make again from the player's files (the song
  // cache, label thumbnails): anything there may be lost or damaged, and is then made anew. Empty
  // when the platform has none. After writing there the game calls cache_written(), which lets a
  // platform that keeps its files elsewhere (the browser's storage) store them.
  virtual std::filesystem::path cache_dir() const { return {}; }
  virtual void cache_written() {}
  // The language the system is set to, as a code such as "es-ES" or "en_GB.UTF-8" (empty when
  // unknown). Headless runs report none, so they are the same everywhere.
  virtual std::string system_language() const { return ""; }
  // The game's own files in the save folder (the replays); none unless the platform has some.
  virtual FileStore& files() {
    static NoFiles none;
    return none;
  }
};

}  // namespace tf
