// The settings and progress files as the store reads and rewrites them: any bytes parse, a
// written value reads back (also after the rewritten text is read again), and no line that the
// write does not change is lost.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/common/ini_file.hpp"

namespace {
size_t lines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tf::IniText ini = tf::IniText::parse(text);
  const auto entries = ini.entries();
  const std::string before = ini.text();
  // Write to a key the file has (chosen by the input), else to a new one.
  std::string section = "7", key = "aciertos";
  if (!entries.empty()) {
    section = entries[size % entries.size()].section;
    key = entries[size % entries.size()].key;
  }
  ini.set(section, key, "42");
  const std::string* v = ini.find(section, key);
  if (!v || *v != "42") __builtin_trap();
  const std::string after = ini.text();
  if (lines(after) < lines(before)) __builtin_trap();
  const tf::IniText again = tf::IniText::parse(after);
  const std::string* w = again.find(section, key);
  if (!w || *w != "42" || again.text() != after) __builtin_trap();
  return 0;
}
