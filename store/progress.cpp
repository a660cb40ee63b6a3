#include "store/progress.hpp"

#include <cmath>

namespace tf {

std::string song_section(double cancion) {
  return std::to_string(static_cast<long long>(std::llround(std::fabs(cancion))));
}

double read_best(IniStore& ini, double cancion) {
  return read_best(ini, song_section(cancion));
}

double read_best(IniStore& ini, std::string_view section) {
  ini.open(kProgressFile);
  const double best = ini.read_real(section, "aciertos", 0);
  ini.close();
  return best;
}

double read_tutorial_flag(IniStore& ini) {
  ini.open(kProgressFile);
  const double flag = ini.read_real("tutorial", "hecho", 0);
  ini.close();
  return flag;
}

void write_tutorial_flag(IniStore& ini) {
  ini.open(kProgressFile);
  ini.write_real("tutorial", "hecho", 1);
  ini.close();
}

bool record_best(IniStore& ini, double cancion, double count) {
  return record_best(ini, song_section(cancion), count);
}

bool record_best(IniStore& ini, std::string_view section, double count) {
  return record_larger(ini, kProgressFile, section, "aciertos", count);
}

bool record_larger(IniStore& ini, const char* file, std::string_view section, std::string_view key,
                   double value) {
  ini.open(file);
  // write_max: another instance may have stored a higher best since the read.
  const bool better = value > ini.read_real(section, key, 0);
  if (better) ini.write_max(section, key, value);
  ini.close();
  return better;
}

}  // namespace tf
