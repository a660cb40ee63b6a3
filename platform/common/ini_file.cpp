#include "platform/common/ini_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

namespace tf {

namespace {

std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The value's text: blanks around it and one pair of matching quotes removed.
std::string value_text(std::string_view raw) {
  std::string_view v = trim(raw);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = trim(v.substr(1, v.size() - 2));
  }
  return std::string(v);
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

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

// ---- The text ----

std::string IniText::entry_id(int section, std::string_view key) {
  std::string id = std::to_string(section);
  id += '\n';  // no key or section name holds a line end
  id += key;
  return id;
}

IniText IniText::parse(std::string_view text) {
  IniText t;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    t.lines_.emplace_back(std::string(text.substr(at, end - at)));
    at = end + 1;
  }
  if (!t.lines_.empty()) {
    const std::string& first = t.lines_.front().raw;
    t.crlf_ = !first.empty() && first.back() == '\r';
  }
  t.index();
  return t;
}

// Classifies every line and rebuilds the indexes, in one pass.
void IniText::index() {
  sections_.clear();
  section_ids_.clear();
  entries_.clear();
  section_end_.clear();
  not_understood_ = 0;
  first_not_understood_ = 0;
  int section = -1;
  const auto section_id = [&](std::string name) {
    auto [it, added] = section_ids_.emplace(name, static_cast<int>(sections_.size()));
    if (added) {
      sections_.push_back(std::move(name));
      section_end_.push_back(0);
    }
    return it->second;
  };
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    std::string_view raw = line.raw;
    if (i == 0 && raw.substr(0, kBom.size()) == kBom) raw.remove_prefix(kBom.size());
    const size_t skipped = line.raw.size() - raw.size();
    line.entry = false;
    const std::string_view t = trim(raw);
    if (t.empty() || t[0] == ';' || t[0] == '#') {
      line.section = section;
      continue;
    }
    if (t.front() == '[') {
      const auto close = t.find(']');
      if (close != std::string_view::npos) {
        section = section_id(std::string(trim(t.substr(1, close - 1))));
        section_end_[static_cast<size_t>(section)] = i;
        line.section = section;
        continue;
      }
    } else if (const auto eq = raw.find('='); eq != std::string_view::npos) {
      if (section < 0) section = section_id("");
      line.section = section;
      line.entry = true;
      line.key = std::string(trim(raw.substr(0, eq)));
      size_t v = eq + 1;
      while (v < raw.size() && (raw[v] == ' ' || raw[v] == '\t')) ++v;
      line.value_at = skipped + v;
      line.value = value_text(raw.substr(eq + 1));
      entries_[entry_id(section, line.key)] = i;
      section_end_[static_cast<size_t>(section)] = i;
      continue;
    }
    line.section = section;
    if (not_understood_++ == 0) first_not_understood_ = static_cast<int>(i) + 1;
  }
}

const std::string* IniText::find(std::string_view section, std::string_view key) const {
  const auto s = section_ids_.find(std::string(section));
  if (s == section_ids_.end()) return nullptr;
  const auto e = entries_.find(entry_id(s->second, key));
  return e == entries_.end() ? nullptr : &lines_[e->second].value;
}

void IniText::set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string cr = crlf_ ? "\r" : "";
  std::string entry = std::string(key) + "=" + std::string(value) + cr;
  const auto s = section_ids_.find(std::string(section));
  if (s != section_ids_.end()) {
    const auto e = entries_.find(entry_id(s->second, key));
    if (e != entries_.end()) {
      Line& line = lines_[e->second];
      const bool had_cr = !line.raw.empty() && line.raw.back() == '\r';
      line.raw = line.raw.substr(0, line.value_at) + std::string(value) + (had_cr ? "\r" : "");
      line.value = value_text(value);
      return;
    }
    const size_t after = section_end_[static_cast<size_t>(s->second)];
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after) + 1, Line(std::move(entry)));
  } else {
    if (!lines_.empty() && !trim(lines_.back().raw).empty()) lines_.emplace_back(cr);
    lines_.emplace_back("[" + std::string(section) + "]" + cr);
    lines_.emplace_back(std::move(entry));
  }
  index();
}

std::string IniText::text() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.raw;
    out += '\n';
  }
  return out;
}

std::vector<IniEntry> IniText::entries() const {
  std::vector<IniEntry> out;
  std::unordered_map<std::string, size_t> seen;
  for (const Line& line : lines_) {
    if (!line.entry) continue;
    const std::string& section = sections_[static_cast<size_t>(line.section)];
    auto [it, added] = seen.emplace(entry_id(line.section, line.key), out.size());
    if (added) out.push_back({section, line.key, 0, ""});
    IniEntry& e = out[it->second];  // a repeated key: the last one wins
    e.text = line.value;
    e.value = parse_number(line.value);
  }
  return out;
}

std::vector<IniEntry> parse_ini(const std::string& text) {
  return IniText::parse(text).entries();
}

// ---- The store ----

namespace {

// Temporary files: "<name>.<pid>-<n>.tmp", unique per write; older builds used "<name>.tmp".
bool is_our_temp(const std::string& file) {
  constexpr std::string_view kTmp = ".tmp";
  if (file.size() <= kTmp.size() || file.compare(file.size() - kTmp.size(), kTmp.size(), kTmp))
    return false;
  const std::string stem = file.substr(0, file.size() - kTmp.size());
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".ini") == 0) return true;
  const auto dot = stem.rfind('.');
  if (dot == std::string::npos || dot < 4 || stem.compare(dot - 4, 4, ".ini")) return false;
  const std::string tag = stem.substr(dot + 1);
  const auto dash = tag.find('-');
  return dash != std::string::npos && dash > 0 && dash + 1 < tag.size() &&
         tag.find_first_not_of("0123456789-") == std::string::npos &&
         tag.find('-', dash + 1) == std::string::npos;
}

std::string unique_temp_name(const std::string& name) {
  static std::atomic<unsigned long> serial{0};
  return name + "." + std::to_string(static_cast<long>(::getpid())) + "-" +
         std::to_string(++serial) + ".tmp";
}

// Exclusive hold of the save folder while its files are rewritten or tidied, so that instances
// of the game sharing it take turns. Where locks are not available it still opens the folder
// for the final flush.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& dir) {
#ifndef __EMSCRIPTEN__
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
#else
    (void)dir;
#endif
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // also releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Makes a rename in the folder durable.
  void flush() const {
    if (fd_ >= 0) ::fsync(fd_);
  }

 private:
  int fd_ = -1;
};

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FileIniStore::FileIniStore(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir_, ec)) return;
  // Every writer holds the folder while its temporary file exists, so once we hold it every
  // temporary file there is one that a killed writer left.
  FolderLock lock(dir_);
  for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_our_temp(it->path().filename().string()) && it->is_regular_file(ec)) {
      std::error_code rm;
      std::filesystem::remove(it->path(), rm);
    }
  }
}

void FileIniStore::say_once(const std::string& what) {
  for (const std::string& s : said_)
    if (s == what) return;
  said_.push_back(what);
  std::fprintf(stderr, "trifret: %s\n", what.c_str());
}

FileIniStore::Found FileIniStore::load(const std::filesystem::path& file, IniText& out,
                                       std::string* why) const {
  out = IniText();
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(status)) return Found::kNone;
  if (!std::filesystem::is_regular_file(status)) {
    if (why) *why = "not a file";
    return Found::kUnreadable;
  }
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (!ec && size > kMaxIniBytes) return Found::kTooLarge;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (why) *why = std::strerror(errno);
    return Found::kUnreadable;
  }
  // Read at most one byte past the limit, whatever the size said (the file may be growing).
  std::string text(static_cast<size_t>(ec ? kMaxIniBytes : size) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxIniBytes) return Found::kTooLarge;
  if (in.bad()) {
    if (why) *why = "read error";
    return Found::kUnreadable;
  }
  out = IniText::parse(text);
  return Found::kRead;
}

void FileIniStore::open(std::string_view name) {
  name_ = std::string(name);
  file_ = dir_ / name_;
  std::string why;
  switch (load(file_, text_, &why)) {
    case Found::kTooLarge:
      say_once(name_ + " is over 1 MiB, too large to be ours: read as empty");
      break;
    case Found::kUnreadable:
      say_once("cannot read " + file_.string() + " (" + why + "): read as empty");
      break;
    case Found::kRead:
      if (text_.not_understood() > 0) {
        say_once(name_ + " line " + std::to_string(text_.first_not_understood()) + ": " +
                 std::to_string(text_.not_understood()) +
                 " line(s) not understood; kept as they are");
      }
      break;
    case Found::kNone:
      break;
  }
  writes_.clear();
  open_ = true;
}

double FileIniStore::read_real(std::string_view section, std::string_view key, double def) {
  if (!open_) return def;
  const std::string* v = text_.find(section, key);
  if (!v) return def;
  const double d = parse_number(*v);
  return std::isnan(d) ? def : d;
}

std::string FileIniStore::read_text(std::string_view section, std::string_view key,
                                    std::string_view def) {
  if (!open_) return std::string(def);
  const std::string* v = text_.find(section, key);
  return v ? *v : std::string(def);
}

void FileIniStore::write(const std::string& section, const std::string& key, double value,
                         bool keep_larger, std::string text) {
  if (!open_) return;
  if (keep_larger) {
    const std::string* old = text_.find(section, key);
    const double d = old ? parse_number(*old) : std::numeric_limits<double>::quiet_NaN();
    if (!std::isnan(d) && d >= value) return;
  }
  text_.set(section, key, text);
  writes_.push_back({section, key, value, keep_larger, std::move(text)});
}

void FileIniStore::write_real(std::string_view section, std::string_view key, double value) {
  write(std::string(section), std::string(key), value, false, format_number(value));
}

void FileIniStore::write_max(std::string_view section, std::string_view key, double value) {
  write(std::string(section), std::string(key), value, true, format_number(value));
}

void FileIniStore::write_text(std::string_view section, std::string_view key,
                              std::string_view text) {
  // A line end would split the entry into lines of its own.
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    say_once("not stored in " + name_ + ": [" + std::string(section) + "] " + std::string(key) +
             " with a line end in its value");
    return;
  }
  write(std::string(section), std::string(key), 0, false, std::string(text));
}

bool FileIniStore::commit(std::string* why) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  FolderLock lock(dir_);
  // The file as it is now: another instance may have written it since open().
  IniText now;
  std::string unreadable;
  switch (load(file_, now, &unreadable)) {
    case Found::kUnreadable:
      *why = unreadable;
      return false;  // what is there may be the user's; never written over unread
    case Found::kTooLarge: {
      // Kept under another name: nothing a user put there is lost.
      std::filesystem::path aside = file_.string() + ".too-large";
      for (int n = 1; std::filesystem::exists(aside, ec); ++n)
        aside = file_.string() + ".too-large." + std::to_string(n);
      std::filesystem::rename(file_, aside, ec);
      if (ec) {
        *why = "cannot move the oversized file aside: " + ec.message();
        return false;
      }
      say_once(name_ + " was over 1 MiB: kept as " + aside.filename().string() +
               ", a new one started");
      break;
    }
    case Found::kRead:
    case Found::kNone:
      break;
  }
  const std::string before = now.text();
  for (const Write& w : writes_) {
    if (w.keep_larger) {
      const std::string* old = now.find(w.section, w.key);
      const double d = old ? parse_number(*old) : std::numeric_limits<double>::quiet_NaN();
      if (!std::isnan(d) && d >= w.value) continue;
    }
    now.set(w.section, w.key, w.text);
  }
  const std::string text = now.text();
  if (text == before && std::filesystem::exists(file_, ec)) return true;

  const std::filesystem::path tmp = dir_ / unique_temp_name(name_);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  bool ok = write_all(fd, text);
  int err = ok ? 0 : errno;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    std::filesystem::rename(tmp, file_, ec);
    if (ec) {
      ok = false;
      err = ec.value();
    }
  }
  if (!ok) {
    std::filesystem::remove(tmp, ec);  // the old file stays as it was
    *why = std::strerror(err);
    return false;
  }
  lock.flush();
  return true;
}

void FileIniStore::close() {
  if (open_ && !writes_.empty()) {
    std::string why;
    if (commit(&why)) {
      if (after_write) after_write();
    } else {
      say_once("cannot write " + file_.string() + " (" + why + "); it stays as it was");
    }
  }
  open_ = false;
  writes_.clear();
  text_ = IniText();
}

std::vector<IniEntry> FileIniStore::peek(std::string_view name) {
  IniText t;
  load(dir_ / std::string(name), t, nullptr);
  return t.entries();
}

}  // namespace tf
