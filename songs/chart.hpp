// Chart files: the notes of one song as lane and chart time, plus the tempo grid the music is
// composed on. One general reader serves every chart; the chart routines (songs/chart_routines)
// turn a chart into live notes.
//
// Text format, one item per line, '#' starts a comment:
//   bpm 120            tempo of the song's beat grid, beats per minute
//   first_beat 51      chart tick of the first beat of the grid
//   1 51               a note: lane (1..3) and chart time t (ticks of 1/desired_fps s)
//   1 55 tutorial      the tutorial's halting note (lane 1 only)
// Entries keep their file order; the same (lane, t) may appear more than once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

struct ChartEntry {
  int lane = 1;
  int t = 0;
  bool tutorial = false;
  bool operator==(const ChartEntry&) const = default;
};

struct Chart {
  double bpm = 0;
  int first_beat = 0;
  std::vector<ChartEntry> entries;
};

// Parses chart text; on failure returns nullopt and sets *error to "line N: what".
std::optional<Chart> parse_chart(std::string_view text, std::string* error);
std::optional<Chart> load_chart(const std::filesystem::path& file, std::string* error);

}  // namespace tf
