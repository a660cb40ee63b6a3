// The calibration screen's click track, one recording made by the music tool: kClicks clicks
// kClickPeriodS apart, the first kFirstClickS after the recording's start, every kBeatsPerBar-th
// one accented. The first kCountIn are the count-in; the player taps along to the rest.
#pragma once

namespace tf {

inline constexpr int kClicks = 20;
inline constexpr int kCountIn = 4;
inline constexpr int kBeatsPerBar = 4;
inline constexpr double kClickPeriodS = 0.6;  // 100 beats a minute
inline constexpr double kFirstClickS = 0.25;

// Seconds from the recording's start to click k (0-based).
constexpr double click_seconds(int k) {
  return kFirstClickS + k * kClickPeriodS;
}

}  // namespace tf
