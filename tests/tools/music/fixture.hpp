// A small song for the music tests: a few seconds long, with a chord and a repeated entry.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "tools/music/style.hpp"

namespace tf::music::testing {

// 30 ticks a second, 36 ticks to the hit line: a note of chart time t arrives at (t + 36) / 30 s.
inline constexpr SongRow kRow = {99, 0, 0, 1, 20, 30, 30, "fixture.chart", "Fixture"};

inline Chart fixture_chart() {
  std::string text = "bpm 120\nfirst_beat 30\n";
  // Eighth notes (7.5 ticks, rounded) walking up and down the lanes.
  const int lanes[] = {1, 2, 3, 2, 1, 3, 2, 1, 2, 3, 3, 1, 2, 1, 3, 2};
  for (int i = 0; i < 16; ++i) {
    text += std::to_string(lanes[i]) + " " + std::to_string(30 + (i * 15 + 1) / 2) + "\n";
  }
  text += "1 150\n3 150\n";  // a chord
  text += "2 165\n2 165\n";  // the same entry twice: one note
  std::string error;
  auto chart = parse_chart(text, &error);
  EXPECT_TRUE(chart) << error;
  return *chart;
}

inline const char* kFixtureStyle = R"(
key E minor
seed 5
section intro
chords Em
hat x.x.x.x.x.x.x.x.
section verse
chords Em C G D
kick  x.......x.......
snare ....x.......x...
hat   x.x.x.x.x.x.x.x.
bass  R.R.R.R.R.R.R.R.
guitar X.x.x.x.X.x.x.x.
)";

inline Style fixture_style(const char* text = kFixtureStyle) {
  std::string error;
  auto style = parse_style(text, &error);
  EXPECT_TRUE(style) << error;
  return *style;
}

}  // namespace tf::music::testing
