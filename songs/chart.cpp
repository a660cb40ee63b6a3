#include "songs/chart.hpp"

#include <fstream>
#include <sstream>

#include "core/text_lines.hpp"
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
  bool failed = false;
  // Reads one line; false (with the error set) when it is wrong.
  const auto read = [&](int line_no, const std::string& raw) {
    std::istringstream line(raw);
    std::string word;
    line >> word;
    std::string extra;
    if (word == "bpm") {
      if (!(line >> chart.bpm) || chart.bpm <= 0 || (line >> extra)) {
        return fail(error, line_no, "bpm needs one positive number");
      }
      have_bpm = true;
    } else if (word == "first_beat") {
      if (!(line >> chart.first_beat) || (line >> extra)) {
        return fail(error, line_no, "first_beat needs one whole number");
      }
      have_first = true;
    } else {
      ChartEntry e;
      std::istringstream lane_in(word);
      if (!(lane_in >> e.lane) || !lane_in.eof() || e.lane < 1 || e.lane > 3) {
        return fail(error, line_no, "expected a lane 1..3, bpm or first_beat, got '" + word + "'");
      }
      if (!(line >> e.t) || e.t <= 0) {
        return fail(error, line_no, "a note needs a positive whole chart time");
      }
      if (line >> extra) {
        if (extra != "tutorial" || e.lane != 1) {
          return fail(error, line_no, "only a lane-1 note may carry the word 'tutorial'");
        }
        e.tutorial = true;
        if (line >> extra) return fail(error, line_no, "unexpected '" + extra + "'");
      }
      chart.entries.push_back(e);
    }
    return true;
  };
  const int lines = for_each_line(text, Comments::kAnywhere, [&](int line_no, std::string& raw) {
    failed = !read(line_no, raw);
    return !failed;
  });
  if (failed) return std::nullopt;
  if (!have_bpm || !have_first) {
    fail(error, lines, "a chart needs both bpm and first_beat");
    return std::nullopt;
  }
  return chart;
}

std::optional<Chart> load_chart(const std::filesystem::path& file, std::string* error) {
  return load_text_file(file, error, parse_chart);
}

}  // namespace tf
