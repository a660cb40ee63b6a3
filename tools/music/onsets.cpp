/*
 * Measures how closely the note attacks in a recording match its chart. The samples are reduced to
 * one peak per 32-sample hop; attacks are sought in that envelope, then timed in the samples
 * themselves. The chart supplies a second list of seconds, and the comparison pairs the two one to
 * one, leaving counts and errors in a report. Pass or fail is worked out from those stored fields,
 * so ask for it after compare_onsets has filled them.
 */
#include "tools/music/onsets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace tf::music {

std::vector<double> detect_onsets(std::span<const float> x, int rate) {
  constexpr std::size_t kHop = 32;  // ~0.7 ms at 44.1 kHz
  const std::size_t hops = x.size() / kHop;
  std::vector<float> env(hops, 0.0f);
  float global = 0;
  for (std::size_t h = 0; h < hops; ++h) {
    float p = 0;
    for (std::size_t i = h * kHop; i < (h + 1) * kHop; ++i) p = std::max(p, std::abs(x[i]));
    env[h] = p;
    global = std::max(global, p);
  }
  std::vector<double> out;
  if (global <= 0) return out;
  // With a peak of 0.5 the floor is 0.01; for peaks under 0.005 the fixed 1e-4 takes over.
  const float floor = std::max(1e-4f, global * 0.02f);  // -34 dB
  // The quiet reference is the level 2.5..8 ms before: a lossy codec smears a little of an
  // attack into the few milliseconds ahead of it, so the hops just before cannot serve.
  const auto ref_from = static_cast<std::size_t>(0.008 * rate / kHop);
  const auto ref_to = static_cast<std::size_t>(0.0025 * rate / kHop);
  const auto attack = static_cast<std::size_t>(0.010 * rate / kHop);  // where the peak is sought
  const auto refractory = static_cast<std::size_t>(0.020 * rate / kHop);
  constexpr float kRise = 4.0f;  // 12 dB

  // Starting at ref_from keeps h - ref_from from wrapping below zero. At 44.1 kHz the reference
  // covers hops h - 11 to h - 4.
  for (std::size_t h = ref_from; h < hops; ++h) {
    if (env[h] < floor) continue;
    float ref = 0;
    for (std::size_t k = h - ref_from; k < h - ref_to; ++k) ref = std::max(ref, env[k]);
    if (env[h] < kRise * ref) continue;
    const std::size_t end = std::min(hops, h + attack);
    float peak = 0;
    for (std::size_t k = h; k < end; ++k) peak = std::max(peak, env[k]);
    // The first sample of the rise reaching a third of the attack's peak.
    std::size_t at = h * kHop;
    // Starts one hop early: the hop before can already reach a third of the peak while still
    // failing the rise test.
    for (std::size_t i = (h - 1) * kHop; i < end * kHop; ++i) {
      if (std::abs(x[i]) >= peak / 3.0f) {
        at = i;
        break;
      }
    }
    out.push_back(static_cast<double>(at) / rate);
    // The loop's own ++h adds one more hop, so at 44.1 kHz the search resumes 28 hops, about 20
    // ms, further on.
    h = std::max(h, at / kHop) + refractory;
  }
  return out;
}

std::vector<double> expected_onsets(const Chart& chart, const SongRow& row) {
  std::set<int> times;
  for (const ChartEntry& e : chart.entries) times.insert(e.t);
  std::vector<double> out;
  for (int t : times) out.push_back(arrival_seconds(row, t));
  return out;
}

bool OnsetReport::pass() const {
  // With 250 notes up to 2 extras pass and 3 fail. Without pairs both error figures stay 0, so the
  // missing count has to catch that case.
  return missing == 0 && extra <= kMaxExtraShare * notes && median_ms <= kMaxMedianMs &&
         max_ms <= kMaxErrorMs;
}

std::string OnsetReport::summary() const {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "notes %d found %d missing %d extra %d median %.2f ms max %.2f ms -> %s", notes,
                found, missing, extra, median_ms, max_ms, pass() ? "PASS" : "FAIL");
  std::string s = buf;
  auto list = [&](const char* what, const std::vector<double>& v) {
    if (v.empty()) return;
    s += std::string("\n  ") + what + " at";
    for (std::size_t i = 0; i < v.size() && i < 12; ++i) {
      std::snprintf(buf, sizeof buf, " %.3f", v[i]);
      s += buf;
    }
    if (v.size() > 12) s += " ...";
    s += " s";
  };
  list("missing", missing_at);
  list("extra", extra_at);
  return s;
}

OnsetReport compare_onsets(const std::vector<double>& expected_in,
                           const std::vector<double>& detected_in) {
  std::vector<double> expected = expected_in, detected = detected_in;
  std::sort(expected.begin(), expected.end());
  std::sort(detected.begin(), detected.end());
  OnsetReport r;
  r.notes = static_cast<int>(expected.size());
  std::vector<bool> used(detected.size(), false);
  std::vector<double> errors;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Half the gap to a neighbour caps the window: times 1.000 and 1.060 get 30 ms each, not 50.
    // Both ends are inclusive, so a detection midway can fall in two windows; `used` gives it to
    // the earlier note.
    double window = 0.050;
    if (i > 0) window = std::min(window, (expected[i] - expected[i - 1]) / 2);
    if (i + 1 < expected.size()) window = std::min(window, (expected[i + 1] - expected[i]) / 2);
    const double e = expected[i];
    auto it = std::lower_bound(detected.begin(), detected.end(), e - window);
    std::size_t best = detected.size();
    for (; it != detected.end() && *it <= e + window; ++it) {
      const auto k = static_cast<std::size_t>(it - detected.begin());
      if (used[k]) continue;
      // detected.size() stands for "none yet"; on a tie the earlier detection stays.
      if (best == detected.size() || std::abs(*it - e) < std::abs(detected[best] - e)) best = k;
    }
    if (best == detected.size()) {
      ++r.missing;
      r.missing_at.push_back(e);
      continue;
    }
    used[best] = true;
    ++r.found;
    errors.push_back(std::abs(detected[best] - e) * 1000.0);
  }
  for (std::size_t k = 0; k < detected.size(); ++k) {
    if (!used[k]) {
      ++r.extra;
      r.extra_at.push_back(detected[k]);
    }
  }
  if (!errors.empty()) {
    std::sort(errors.begin(), errors.end());
    const std::size_t m = errors.size();
    r.median_ms = m % 2 ? errors[m / 2] : (errors[m / 2 - 1] + errors[m / 2]) / 2;
    r.max_ms = errors.back();
  }
  return r;
}

}  // namespace tf::music
