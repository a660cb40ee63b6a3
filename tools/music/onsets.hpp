// Checking a lead recording against its chart: find the note onsets in the audio without
// looking at the chart, then pair them with the chart's arrival times.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "songs/catalogue.hpp"
#include "songs/chart.hpp"

namespace tf::music {

// Onset times in seconds. An onset is a sharp rise (12 dB within a few milliseconds) out of
// quiet to a level that counts (within 34 dB of the recording's peak); its time is the first
// sample that reaches a third of the attack's peak.
std::vector<double> detect_onsets(std::span<const float> mono, int sample_rate);

// Arrival times of the chart's distinct chart times, sorted: a chord or a repeated entry is
// one onset.
std::vector<double> expected_onsets(const Chart& chart, const SongRow& row);

struct OnsetReport {
  int notes = 0;  // expected onsets
  int found = 0;  // expected onsets paired with a detected one
  int missing = 0;
  int extra = 0;                             // detected onsets paired with none
  double median_ms = 0, max_ms = 0;          // of |detected - expected| over the pairs
  std::vector<double> missing_at, extra_at;  // seconds, for the message
  bool pass() const;
  std::string summary() const;
};

// Pairs each expected time with the nearest unused detection within 50 ms (or within half the
// distance to its neighbours, if they are closer).
OnsetReport compare_onsets(const std::vector<double>& expected,
                           const std::vector<double>& detected);

// Pass limits.
inline constexpr double kMaxExtraShare = 0.01;
inline constexpr double kMaxMedianMs = 3.0;
inline constexpr double kMaxErrorMs = 10.0;

}  // namespace tf::music
