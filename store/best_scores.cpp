#include "store/best_scores.hpp"

#include "store/progress.hpp"

namespace tf {

double read_best_score(IniStore& ini, std::string_view section) {
  ini.open(kScoresFile);
  const double best = ini.read_real(section, kScoreKey, 0);
  ini.close();
  return best;
}

bool record_best_score(IniStore& ini, std::string_view section, double score) {
  return record_larger(ini, kScoresFile, section, kScoreKey, score);
}

}  // namespace tf
