#include "platform/common/ini_file.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace tf {

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The value's text: blanks around it and one pair of matching quotes removed.
std::string value_text(const std::string& raw) {
  std::string v = trim(raw);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = trim(v.substr(1, v.size() - 2));
  }
  return v;
}

double parse_number(const std::string& v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (end != v.c_str() + v.size() || !std::isfinite(d))
    return std::numeric_limits<double>::quiet_NaN();
  return d;
}

std::string format_number(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

IniEntry* find(std::vector<IniEntry>& entries, std::string_view section, std::string_view key) {
  for (auto& e : entries) {
    if (e.section == section && e.key == key) return &e;
  }
  return nullptr;
}

}  // namespace

std::vector<IniEntry> parse_ini(const std::string& text) {
  std::vector<IniEntry> out;
  std::istringstream in(text);
  std::string line, section;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first = false;
    const std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[') {
      const auto close = t.find(']');
      if (close != std::string::npos) section = trim(t.substr(1, close - 1));
      continue;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(t.substr(0, eq));
    std::string text = value_text(t.substr(eq + 1));
    const double value = parse_number(text);
    if (IniEntry* e = find(out, section, key)) {
      e->value = value;  // a repeated key: the last one wins
      e->text = std::move(text);
    } else {
      out.push_back({section, key, value, std::move(text)});
    }
  }
  return out;
}

std::string format_ini(const std::vector<IniEntry>& entries) {
  std::string out;
  std::vector<std::string> sections;
  for (const auto& e : entries) {
    bool seen = false;
    for (const auto& s : sections) seen = seen || s == e.section;
    if (!seen) sections.push_back(e.section);
  }
  for (const auto& s : sections) {
    if (!out.empty()) out += '\n';
    out += "[" + s + "]\n";
    for (const auto& e : entries) {
      if (e.section != s) continue;
      // A value that is no number (an ad unit, say) is kept as it was written.
      out += e.key + "=" + (std::isnan(e.value) ? e.text : format_number(e.value)) + "\n";
    }
  }
  return out;
}

namespace {
std::vector<IniEntry> load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_ini(text.str());
}
}  // namespace

void FileIniStore::open(std::string_view name) {
  file_ = dir_ / std::string(name);
  entries_ = load(file_);
  open_ = true;
  dirty_ = false;
}

double FileIniStore::read_real(std::string_view section, std::string_view key, double def) {
  if (!open_) return def;
  const IniEntry* e = find(entries_, section, key);
  return e && !std::isnan(e->value) ? e->value : def;
}

std::string FileIniStore::read_text(std::string_view section, std::string_view key,
                                    std::string_view def) {
  if (!open_) return std::string(def);
  const IniEntry* e = find(entries_, section, key);
  return e ? e->text : std::string(def);
}

void FileIniStore::write_real(std::string_view section, std::string_view key, double value) {
  if (!open_) return;
  if (IniEntry* e = find(entries_, section, key)) {
    e->value = value;
    e->text = format_number(value);
  } else {
    entries_.push_back({std::string(section), std::string(key), value, format_number(value)});
  }
  dirty_ = true;
}

void FileIniStore::close() {
  if (open_ && dirty_) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    const std::filesystem::path tmp = file_.string() + ".tmp";
    bool ok = false;
    if (std::FILE* f = std::fopen(tmp.string().c_str(), "wb")) {
      const std::string text = format_ini(entries_);
      ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
      ok = std::fflush(f) == 0 && ok;
      ok = ::fsync(::fileno(f)) == 0 && ok;
      ok = std::fclose(f) == 0 && ok;
    }
    if (ok) {
      std::filesystem::rename(tmp, file_, ec);
      ok = !ec;
    }
    if (!ok) {
      std::filesystem::remove(tmp, ec);  // the old file stays as it was
    } else if (after_write) {
      after_write();
    }
  }
  open_ = false;
  dirty_ = false;
  entries_.clear();
}

std::vector<IniEntry> FileIniStore::peek(std::string_view name) {
  return load(dir_ / std::string(name));
}

}  // namespace tf
