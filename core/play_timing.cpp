#include "core/play_timing.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tf {

namespace {

double offset(IniStore& ini, const char* key, const std::function<void(const std::string&)>& warn) {
  const std::string text = ini.read_text(kTimingSection, key, "");
  if (text.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  const std::string where = std::string(kSettingsFile) + ": [" + kTimingSection + "] " + key + "=";
  // What the user wrote, cut short: a line on standard error, not a copy of the file.
  const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
  if (end != text.c_str() + text.size() || !std::isfinite(v)) {
    warn(where + shown + " is not a number of milliseconds; using 0");
    return 0;
  }
  if (std::abs(v) > kMaxOffsetMs) {
    const double held = std::clamp(v, -kMaxOffsetMs, kMaxOffsetMs);
    char bound[64];
    std::snprintf(bound, sizeof bound, " is beyond %g ms; using %g", kMaxOffsetMs, held);
    warn(where + shown + bound);
    return held;
  }
  return v;
}

}  // namespace

TimingSettings read_timing_settings(IniStore& ini,
                                    const std::function<void(const std::string&)>& warn) {
  ini.open(kSettingsFile);
  TimingSettings s;
  s.audio_offset_ms = offset(ini, kAudioOffsetKey, warn);
  s.input_offset_ms = offset(ini, kInputOffsetKey, warn);
  ini.close();
  return s;
}

void write_audio_offset(IniStore& ini, double ms) {
  ini.open(kSettingsFile);
  ini.write_real(kTimingSection, kAudioOffsetKey,
                 std::round(std::clamp(ms, -kMaxOffsetMs, kMaxOffsetMs)));
  ini.close();
}

Grade PlayRecord::hit(bool timed, double offset_ms, double arrival) {
  ++hits;
  const Grade g = timed ? grade_for(offset_ms, half_window_ms) : Grade::kPerfect;
  score.hit(g, arrival);
  if (!timed) return g;
  ++timed_hits;
  error_sum_ms += offset_ms;
  error_square_sum_ms += offset_ms * offset_ms;
  offsets_ms.push_back(offset_ms);
  return g;
}

double PlayRecord::share() const {
  return chart_notes > 0 ? static_cast<double>(hits) / chart_notes : 0;
}

double PlayRecord::mean_error_ms() const {
  return timed_hits > 0 ? error_sum_ms / timed_hits : 0;
}

double PlayRecord::error_spread_ms() const {
  if (timed_hits < 2) return 0;
  const double mean = mean_error_ms();
  const double var = (error_square_sum_ms - timed_hits * mean * mean) / (timed_hits - 1);
  return std::sqrt(std::max(0.0, var));
}

}  // namespace tf
