// Reading a whole text file for a parser that reports "line N: what": the error then also names
// the file.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tf {

template <typename Parse>
auto load_text_file(const std::filesystem::path& file, std::string* error, Parse parse)
    -> decltype(parse(std::string_view{}, error)) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + file.string();
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string inner;
  auto parsed = parse(text.str(), &inner);
  if (!parsed && error) *error = file.string() + ": " + inner;
  return parsed;
}

}  // namespace tf
