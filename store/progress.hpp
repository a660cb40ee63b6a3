// The progress file "Canciones.ini": best hit count per song (section = song number in decimal,
// key "aciertos") and the tutorial flag (section "tutorial", key "hecho"). Every access is one
// open-read/write-close bracket; absence reads as 0.
#pragma once

#include <string>
#include <string_view>

#include "platform/ini_store.hpp"

namespace tf {

inline constexpr const char* kProgressFile = "Canciones.ini";

// "1".."12", "100": whole decimal digits, no sign, fraction or padding.
std::string song_section(double cancion);

double read_best(IniStore& ini, double cancion);
double read_tutorial_flag(IniStore& ini);
void write_tutorial_flag(IniStore& ini);
// Stores count as the song's best when it is strictly greater than the stored one; true then.
bool record_best(IniStore& ini, double cancion, double count);
// The same under a section of any name (an imported song's).
double read_best(IniStore& ini, std::string_view section);
bool record_best(IniStore& ini, std::string_view section, double count);

// Every best of either file: value stored under [section] key when it is strictly greater than
// the stored one; true then.
bool record_larger(IniStore& ini, const char* file, std::string_view section, std::string_view key,
                   double value);

}  // namespace tf
