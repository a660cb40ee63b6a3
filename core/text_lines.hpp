// The one line reader of the game's line-based text formats (charts, input scripts, music
// styles): it numbers the lines from 1, cuts each one's comment off and passes on those that
// still hold a word; each format then reads the words of a line its own way.
//
// A '#' starts a comment. A chart or an input script ends a line there wherever it stands; a
// style ends it only at a '#' that begins a word, since a chord or key name may hold one (F#m).
#pragma once

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

enum class Comments {
  kAnywhere,     // every '#' starts a comment
  kAtWordStart,  // a '#' at the start of the line or after white space does
};

// Calls f(line_number, line) for each line, its comment cut off, that holds a word, in order,
// until f returns false. Returns the number of the last line read (all of them when f never
// said stop).
template <typename F>
int for_each_line(std::string_view text, Comments comments, F&& f) {
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    for (size_t i = 0; i < line.size(); ++i) {
      const bool word_start = i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]));
      if (line[i] == '#' && (comments == Comments::kAnywhere || word_start)) {
        line.erase(i);
        break;
      }
    }
    if (line.find_first_not_of(" \t\n\v\f\r") == std::string::npos) continue;
    if (!f(number, line)) break;
  }
  return number;
}

// The words of a line, split at white space.
inline std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

}  // namespace tf
