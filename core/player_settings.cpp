#include "core/player_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tf {

namespace {

using Warn = std::function<void(const std::string&)>;

// What the user wrote, cut short: a line on standard error, not a copy of the file.
std::string shown(const std::string& text) {
  return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

std::string where(const char* section, const char* key, const std::string& text) {
  return std::string(kSettingsFile) + ": [" + section + "] " + key + "=" + shown(text);
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

double number(IniStore& ini, const char* section, const char* key, double def, double lo, double hi,
              const Warn& warn) {
  const std::string text = ini.read_text(section, key, "");
  if (text.empty()) return def;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) {
    warn(where(section, key, text) + " is not a number; using " + number_text(def));
    return def;
  }
  if (v < lo || v > hi) {
    const double held = std::clamp(v, lo, hi);
    warn(where(section, key, text) + " is outside " + number_text(lo) + " to " + number_text(hi) +
         "; using " + number_text(held));
    return held;
  }
  return v;
}

bool flag(IniStore& ini, const char* section, const char* key, bool def, const Warn& warn) {
  const std::string text = ini.read_text(section, key, "");
  if (text.empty()) return def;
  if (text == "0") return false;
  if (text == "1") return true;
  warn(where(section, key, text) + " is neither 0 nor 1; using " + (def ? "1" : "0"));
  return def;
}

}  // namespace

PlayerSettings read_player_settings(IniStore& ini, const Warn& warn) {
  PlayerSettings s;
  ini.open(kSettingsFile);
  s.music = number(ini, "sound", "music", s.music, 0, 100, warn);
  s.lead = number(ini, "sound", "lead", s.lead, 0, 100, warn);
  s.effects = number(ini, "sound", "effects", s.effects, 0, 100, warn);
  s.note_speed =
      number(ini, "play", "note_speed", s.note_speed, kMinNoteSpeed, kMaxNoteSpeed, warn);
  s.lefty = flag(ini, "play", "lefty", s.lefty, warn);
  s.vibrate = flag(ini, "play", "vibrate", s.vibrate, warn);
  const std::string language = ini.read_text("ui", "language", "");
  if (language == "en" || language == "es" || language.empty()) {
    s.language = language;
  } else {
    warn(where("ui", "language", language) + " is neither en nor es; using the system's");
  }
  ini.close();
  return s;
}

void store_setting(IniStore& ini, const char* section, const char* key, double value) {
  ini.open(kSettingsFile);
  ini.write_real(section, key, value);
  ini.close();
}

void store_setting_text(IniStore& ini, const char* section, const char* key,
                        std::string_view text) {
  ini.open(kSettingsFile);
  ini.write_text(section, key, text);
  ini.close();
}

}  // namespace tf
