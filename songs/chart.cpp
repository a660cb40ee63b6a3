#include "songs/chart.hpp"

#include <fstream>
#include <sstream>

#include "songs/text_file.hpp"

namespace tf {

namespace {
bool fail(std::string* error, int line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}
}  // namespace

std::optional<Chart> parse_chart(std::string_view text, std::string* error) {
  Chart chart;
  bool have_bpm = false;
  bool have_first = false;
  std::istringstream in{std::string(text)};
  std::string raw;
  int line_no = 0;
  while (std::getline(in, raw)) {
    ++line_no;
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream line(raw);
    std::string word;
    if (!(line >> word)) continue;
    std::string extra;
    if (word == "bpm") {
      if (!(line >> chart.bpm) || chart.bpm <= 0 || (line >> extra)) {
        fail(error, line_no, "bpm needs one positive number");
        return std::nullopt;
      }
      have_bpm = true;
    } else if (word == "first_beat") {
      if (!(line >> chart.first_beat) || (line >> extra)) {
        fail(error, line_no, "first_beat needs one whole number");
        return std::nullopt;
      }
      have_first = true;
    } else {
      ChartEntry e;
      std::istringstream lane_in(word);
      if (!(lane_in >> e.lane) || !lane_in.eof() || e.lane < 1 || e.lane > 3) {
        fail(error, line_no, "expected a lane 1..3, bpm or first_beat, got '" + word + "'");
        return std::nullopt;
      }
      if (!(line >> e.t) || e.t <= 0) {
        fail(error, line_no, "a note needs a positive whole chart time");
        return std::nullopt;
      }
      if (line >> extra) {
        if (extra != "tutorial" || e.lane != 1) {
          fail(error, line_no, "only a lane-1 note may carry the word 'tutorial'");
          return std::nullopt;
        }
        e.tutorial = true;
        if (line >> extra) {
          fail(error, line_no, "unexpected '" + extra + "'");
          return std::nullopt;
        }
      }
      chart.entries.push_back(e);
    }
  }
  if (!have_bpm || !have_first) {
    fail(error, line_no, "a chart needs both bpm and first_beat");
    return std::nullopt;
  }
  return chart;
}

std::optional<Chart> load_chart(const std::filesystem::path& file, std::string* error) {
  return load_text_file(file, error, parse_chart);
}

}  // namespace tf
