#include "store/best_scores.hpp"

namespace tf {

double read_best_score(IniStore& ini, std::string_view section) {
  ini.open(kScoresFile);
  const double best = ini.read_real(section, kScoreKey, 0);
  ini.close();
  return best;
}

bool record_best_score(IniStore& ini, std::string_view section, double score) {
  ini.open(kScoresFile);
  // write_max: another instance may have stored a higher best since the read.
  const bool better = score > ini.read_real(section, kScoreKey, 0);
  if (better) ini.write_max(section, kScoreKey, score);
  ini.close();
  return better;
}

}  // namespace tf
