// The player's own settings in settings.ini, beside [timing], [keys] and [pad]:
//
//   [sound]
//   music=100        backing recordings, 0-100 %
//   lead=100         the lead guitar, 0-100 %
//   effects=100      the clicks, 0-100 %
//   [play]
//   note_speed=1     how fast the notes scroll, 0.75-2 times; the hit windows stay in milliseconds
//   lefty=0          1: the lanes mirrored, lane 1 on the right (touch and keys follow)
//   vibrate=1        0: no vibration on a phone
//   [ui]
//   language=        en or es; empty: the system's language
//
// The defaults are the game as it always was. A value that is no number, or not one of those
// allowed, is one line on standard error and takes its default; a number out of range is held at
// the nearest bound (also with one line). The settings screen writes each change at once, into
// the file as it is, so every other line stays as the player wrote it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/ini_store.hpp"

namespace tf {

inline constexpr double kMinNoteSpeed = 0.75;
inline constexpr double kMaxNoteSpeed = 2;

struct PlayerSettings {
  double music = 100;
  double lead = 100;
  double effects = 100;
  double note_speed = 1;
  bool lefty = false;
  bool vibrate = true;
  std::string language;  // "", "en" or "es"
};

// One open-read-close bracket; each problem is one line for warn.
PlayerSettings read_player_settings(IniStore& ini,
                                    const std::function<void(const std::string&)>& warn);

// Each writes one setting in its own bracket, keeping the rest of the file.
void store_setting(IniStore& ini, const char* section, const char* key, double value);
void store_setting_text(IniStore& ini, const char* section, const char* key, std::string_view text);

}  // namespace tf
