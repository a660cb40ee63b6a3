#include "platform/common/ini_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

namespace tf {

namespace {

// The result is a view into the argument's characters and must not outlive them. Stripping '\r'
// keeps CRLF files from leaving it on keys and values.
std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The value's text: blanks around it and one pair of matching quotes removed.
std::string value_text(std::string_view raw) {
  std::string_view v = trim(raw);
  // The size test keeps a lone quote as text. Blanks inside the quotes go too: '" 5 "' gives "5",
  // while a mismatched pair stays.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = trim(v.substr(1, v.size() - 2));
  }
  return std::string(v);
}

// NaN means "not a number" to the callers. The whole text must parse, so "12abc" fails, and so
// does "1e999", which overflows to infinity.
double parse_number(const std::string& v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (end != v.c_str() + v.size() || !std::isfinite(d))
    return std::numeric_limits<double>::quiet_NaN();
  return d;
}

std::string format_number(double v) {
  // Whole values print without a fraction, 42.0 as "42"; the 1e15 bound keeps the cast within
  // range. Other values get 17 significant digits, enough to read back the same double.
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
  // Without a separator, section 1 with key "2x" and section 12 with key "x" would both give
  // "12x".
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
    // The first line decides the line ending of lines added later; existing lines keep their own
    // '\r' in raw.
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
  // Ids are positions in sections_ and section_end_. A header that repeats a name gets the earlier
  // id, so the parts of a split section act as one.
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
    // A byte order mark would otherwise hide a '[' at the start of the first line or become part
    // of its key.
    if (i == 0 && raw.substr(0, kBom.size()) == kBom) raw.remove_prefix(kBom.size());
    const size_t skipped = line.raw.size() - raw.size();
    line.entry = false;
    const std::string_view t = trim(raw);
    // Blank and comment lines do not move section_end_, so a new key lands above the blank lines
    // that separate its section from the next.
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
      // Entries ahead of any header belong to a section with an empty name, made only when needed.
      if (section < 0) section = section_id("");
      line.section = section;
      line.entry = true;
      line.key = std::string(trim(raw.substr(0, eq)));
      size_t v = eq + 1;
      while (v < raw.size() && (raw[v] == ' ' || raw[v] == '\t')) ++v;
      // An offset into the full line, byte order mark included, because set() cuts raw there. For
      // "vida= 7" it is 6.
      line.value_at = skipped + v;
      line.value = value_text(raw.substr(eq + 1));
      // A repeated key overwrites the earlier index, so find() and set() use its last line.
      entries_[entry_id(section, line.key)] = i;
      section_end_[static_cast<size_t>(section)] = i;
      continue;
    }
    // Also reached by a '[' line with no ']', even if it holds a '='. The line is counted and
    // kept.
    line.section = section;
    if (not_understood_++ == 0) first_not_understood_ = static_cast<int>(i) + 1;
  }
}

// Returns null when the section or key is absent. The pointer leads into lines_, so don't keep it
// across a set().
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
      // The key, its indent and the spacing around '=' survive: "  score = 10" set to 12 becomes "
      // score = 12". No line moves, so the indexes stay valid.
      line.raw = line.raw.substr(0, line.value_at) + std::string(value) + (had_cr ? "\r" : "");
      line.value = value_text(value);
      return;
    }
    // The last header or entry line of the section; the new entry goes just below it. Later lines
    // shift, which is why index() runs again at the end.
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
    // A repeated key keeps its first position but takes its last value: a=1, b=2, a=3 lists a=3,
    // then b=2.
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

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Temporary files: "<name>.<pid>-<n>.tmp", unique per write; older builds used "<name>.tmp".
bool is_our_temp(const std::string& file) {
  constexpr std::string_view kTmp = ".tmp";
  if (file.size() <= kTmp.size() || file.compare(file.size() - kTmp.size(), kTmp.size(), kTmp))
    return false;
  const std::string stem = file.substr(0, file.size() - kTmp.size());
  // The older form, such as "save.ini.tmp".
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".ini") == 0) return true;
  const auto dot = stem.rfind('.');
  if (dot == std::string::npos || dot < 4 || stem.compare(dot - 4, 4, ".ini")) return false;
  // For "save.ini.123-4.tmp" the tag is "123-4": digits on both sides of a single dash. Anything
  // else is left alone, since a match leads to deletion.
  const std::string tag = stem.substr(dot + 1);
  const auto dash = tag.find('-');
  return dash != std::string::npos && dash > 0 && dash + 1 < tag.size() &&
         tag.find_first_not_of("0123456789-") == std::string::npos &&
         tag.find('-', dash + 1) == std::string::npos;
}

// "<name>.<pid>-<n>.tmp" for exactly this name (a linked file's target may have any name).
bool is_temp_of(const std::string& file, const std::string& name) {
  if (file.size() <= name.size() + 1 || file.compare(0, name.size(), name) ||
      file[name.size()] != '.')
    return false;
  return is_our_temp(name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0
                         ? file
                         : "x.ini" + file.substr(name.size()));
}

std::string unique_temp_name(const std::string& name) {
  static std::atomic<unsigned long> serial{0};
  // The process id separates instances, the counter separates writes within one.
  return name + "." + std::to_string(static_cast<long>(::getpid())) + "-" +
         std::to_string(++serial) + ".tmp";
}

FileIniStore::Stamp stamp_of(const struct stat& st) {
  FileIniStore::Stamp s;
  s.exists = true;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.links = static_cast<uint64_t>(st.st_nlink);
  s.modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  s.changed_ns = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

// The file as it stands (a link followed); !exists when there is none or it cannot be looked at.
FileIniStore::Stamp stamp_now(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return stamp_of(st);
}

// The file that a write replaces: the file itself, or what its links lead to.
std::optional<fs::path> link_target(const fs::path& file, std::string* why) {
  fs::path p = file;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) {
      *why = "cannot follow its link: " + ec.message();
      return std::nullopt;
    }
    p = (to.is_absolute() ? to : p.parent_path() / to).lexically_normal();
  }
  *why = "its links lead round in a circle";
  return std::nullopt;
}

// Exclusive hold of a folder while its files are rewritten or tidied, so that instances of the
// game sharing it take turns. The wait is bounded: another program may hold it for ever. Where
// locks are not available it goes on without one, and still opens the folder for the final flush.
class FolderLock {
 public:
  FolderLock(const fs::path& dir, milliseconds wait) {
#ifndef __EMSCRIPTEN__
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (milliseconds pause{1};;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return;  // no locks on this file system
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        held_ = false;
        return;
      }
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, milliseconds{10});
    }
#else
    (void)dir;
    (void)wait;
#endif
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // also releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // False when another program still held the folder when the wait ran out.
  bool held() const {
    return held_;
  }
  // Makes a rename in the folder durable.
  void flush() const {
    if (fd_ >= 0) ::fsync(fd_);
  }

 private:
  int fd_ = -1;
  bool held_ = true;
};

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // A single call may take only part of the text, so the loop goes on from what was written. On
    // failure errno is left for the caller.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Removes the temporary files that killed writers left in dir (of one file, or of any of ours);
// call while holding the folder, when every temporary file there is such litter.
void remove_litter(const fs::path& dir, const std::string& of) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string f = it->path().filename().string();
    if ((of.empty() ? is_our_temp(f) : is_temp_of(f, of)) && it->is_regular_file(ec)) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
}

}  // namespace

FileIniStore::FileIniStore(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir_, ec)) return;
  // Every writer holds the folder while its temporary file exists, so once we hold it every
  // temporary file there is one that a killed writer left.
  FolderLock lock(dir_, write_wait_);
  if (!lock.held()) {
    say_once("the save folder " + dir_.string() +
             " is held by another program: its temporary files are left for a later start");
    return;
  }
  remove_litter(dir_, "");
}

FileIniStore::~FileIniStore() {
  after_write = nullptr;  // what it would call may be gone already
  flush();
}

void FileIniStore::flush() {
  std::vector<std::string> names;
  for (const auto& [name, writes] : deferred_) names.push_back(name);
  for (const std::string& name : names) retry_deferred(name, exit_wait_, true);
}

void FileIniStore::say_once(const std::string& what) {
  for (const std::string& s : said_)
    if (s == what) return;
  said_.push_back(what);
  std::fprintf(stderr, "trifret: %s\n", what.c_str());
}

FileIniStore::Found FileIniStore::load(const std::filesystem::path& file, IniText& out,
                                       std::string* why, Stamp* stamp) const {
  out = IniText();
  if (stamp) *stamp = {};
  // Not blocking: a FIFO or a device under the name must not stop the game.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Found::kNone;
    if (why) *why = std::strerror(errno);
    return Found::kUnreadable;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = "not a file";
    return Found::kUnreadable;
  }
  if (stamp) *stamp = stamp_of(st);
  ++file_reads_;
  if (static_cast<uint64_t>(st.st_size) > kMaxIniBytes) {
    ::close(fd);
    return Found::kTooLarge;
  }
  // At most one byte past the limit, whatever the size said (the file may be growing).
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = 0;
  bool bad = false;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) bad = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got == text.size() && text.size() <= kMaxIniBytes) text.resize(text.size() * 2);
  }
  ::close(fd);
  text.resize(got);
  if (text.size() > kMaxIniBytes) return Found::kTooLarge;
  if (bad) {
    if (why) *why = "read error";
    return Found::kUnreadable;
  }
  out = IniText::parse(text);
  return Found::kRead;
}

void FileIniStore::open(std::string_view name) {
  name_ = std::string(name);
  file_ = dir_ / name_;
  writes_.clear();
  open_ = true;
  // What waited for the folder goes now if the folder is free (it is not waited for here).
  if (deferred_.count(name_)) retry_deferred(name_, milliseconds{0}, false);
  const auto cached = cache_.find(name_);
  if (cached != cache_.end() && cached->second.stamp == stamp_now(file_)) {
    text_ = cached->second.text;
    return;
  }
  IniText text;
  Stamp stamp;
  std::string why;
  const Found found = load(file_, text, &why, &stamp);
  switch (found) {
    case Found::kTooLarge:
      say_once(name_ + " is over 1 MiB, too large to be ours: read as empty");
      break;
    case Found::kUnreadable:
      say_once("cannot read " + file_.string() + " (" + why + "): read as empty");
      break;
    case Found::kRead:
      if (text.not_understood() > 0) {
        say_once(name_ + " line " + std::to_string(text.first_not_understood()) + ": " +
                 std::to_string(text.not_understood()) +
                 " line(s) not understood; kept as they are");
      }
      break;
    case Found::kNone:
      break;
  }
  text_ = std::make_shared<const IniText>(std::move(text));
  if (found == Found::kUnreadable) {
    cache_.erase(name_);  // asked again at the next open
  } else {
    cache_[name_] = {stamp, text_};
  }
}

std::optional<std::string> FileIniStore::visible(std::string_view section,
                                                 std::string_view key) const {
  const auto match = [&](const Write& w) { return w.section == section && w.key == key; };
  for (auto w = writes_.rbegin(); w != writes_.rend(); ++w)
    if (match(*w)) return w->text;
  if (const auto d = deferred_.find(name_); d != deferred_.end()) {
    for (auto w = d->second.rbegin(); w != d->second.rend(); ++w)
      if (match(*w)) return w->text;
  }
  if (const std::string* v = text_ ? text_->find(section, key) : nullptr) return *v;
  return std::nullopt;
}

double FileIniStore::read_real(std::string_view section, std::string_view key, double def) {
  if (!open_) return def;
  const auto v = visible(section, key);
  if (!v) return def;
  const double d = parse_number(*v);
  return std::isnan(d) ? def : d;
}

std::string FileIniStore::read_text(std::string_view section, std::string_view key,
                                    std::string_view def) {
  if (!open_) return std::string(def);
  auto v = visible(section, key);
  return v ? std::move(*v) : std::string(def);
}

void FileIniStore::Write::apply_to(IniText& t) const {
  if (keep_larger) {
    const std::string* old = t.find(section, key);
    const double d = old ? parse_number(*old) : std::numeric_limits<double>::quiet_NaN();
    if (!std::isnan(d) && d >= value) return;
  }
  t.set(section, key, text);
}

void FileIniStore::write(const std::string& section, const std::string& key, double value,
                         bool keep_larger, std::string text) {
  if (!open_) return;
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

FileIniStore::Commit FileIniStore::commit(const std::string& name, const std::vector<Write>& writes,
                                          milliseconds wait, bool or_regardless, std::string* why) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  const std::filesystem::path file = dir_ / name;
  const std::optional<std::filesystem::path> target = link_target(file, why);
  if (!target) return Commit::kFailed;
  const std::filesystem::path folder = target->parent_path();
  const bool linked = *target != file;
  FolderLock lock(folder, wait);
  if (!lock.held()) {
    if (!or_regardless) return Commit::kBusy;
    say_once("the save folder " + folder.string() + " stayed held by another program; " + name +
             " is written without waiting for it");
  }
  // Through a link, the target's folder is where the temporary files go.
  if (linked && lock.held()) remove_litter(folder, target->filename().string());
  // The file as it is now: another instance may have written it since open().
  IniText now;
  Stamp stamp;
  std::string unreadable;
  switch (load(*target, now, &unreadable, &stamp)) {
    case Found::kUnreadable:
      *why = unreadable;
      return Commit::kFailed;  // what is there may be the user's; never written over unread
    case Found::kTooLarge: {
      // Kept under another name: nothing a user put there is lost.
      std::filesystem::path aside = target->string() + ".too-large";
      for (int n = 1; std::filesystem::exists(aside, ec); ++n)
        aside = target->string() + ".too-large." + std::to_string(n);
      std::filesystem::rename(*target, aside, ec);
      if (ec) {
        *why = "cannot move the oversized file aside: " + ec.message();
        return Commit::kFailed;
      }
      say_once(name + " was over 1 MiB: kept as " + aside.filename().string() +
               ", a new one started");
      stamp = {};
      break;
    }
    case Found::kRead:
      // The rename gives this name a file of its own: the file's other names keep the old one.
      if (stamp.links > 1)
        say_once(name + " has other names (hard links): they keep its content as it was before " +
                 "this write");
      break;
    case Found::kNone:
      break;
  }
  const std::string before = now.text();
  for (const Write& w : writes) w.apply_to(now);
  const std::string text = now.text();
  if (text == before && stamp.exists) {
    cache_[name] = {stamp, std::make_shared<const IniText>(std::move(now))};
    return Commit::kDone;
  }

  const std::filesystem::path tmp = folder / unique_temp_name(target->filename().string());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = std::strerror(errno);
    return Commit::kFailed;
  }
  struct stat old_st {};
  // The replacement keeps the permissions of the file it replaces.
  if (stamp.exists && ::stat(target->c_str(), &old_st) == 0) ::fchmod(fd, old_st.st_mode & 07777);
  bool ok = write_all(fd, text);
  int err = ok ? 0 : errno;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (ok) {
    std::filesystem::rename(tmp, *target, ec);
    if (ec) {
      ok = false;
      err = ec.value();
    }
  }
  struct stat st {};
  // Once renamed: the version on disk is the one just written.
  const bool stamped = ok && ::fstat(fd, &st) == 0;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    std::filesystem::remove(tmp, ec);  // the old file stays as it was
    *why = std::strerror(err);
    return Commit::kFailed;
  }
  lock.flush();
  if (stamped) {
    cache_[name] = {stamp_of(st), std::make_shared<const IniText>(std::move(now))};
  } else {
    cache_.erase(name);
  }
  return Commit::kDone;
}

void FileIniStore::defer(const std::string& name, const std::vector<Write>& writes) {
  std::vector<Write>& waiting = deferred_[name];
  for (const Write& w : writes) {
    // One write a key waits: the larger best, or the last value.
    const auto same = std::find_if(waiting.begin(), waiting.end(), [&](const Write& o) {
      return o.section == w.section && o.key == w.key;
    });
    if (same != waiting.end()) {
      if (same->keep_larger && w.keep_larger) {
        same->value = std::max(same->value, w.value);
        same->text = format_number(same->value);
        continue;
      }
      waiting.erase(same);
    }
    waiting.push_back(w);
  }
}

void FileIniStore::retry_deferred(const std::string& name, milliseconds wait, bool or_regardless) {
  const auto it = deferred_.find(name);
  if (it == deferred_.end()) return;
  std::vector<Write> writes = std::move(it->second);
  deferred_.erase(it);
  std::string why;
  switch (commit(name, writes, wait, or_regardless, &why)) {
    case Commit::kDone:
      if (after_write) after_write();
      break;
    case Commit::kBusy:
      defer(name, writes);
      break;
    case Commit::kFailed:
      say_once("cannot write " + (dir_ / name).string() + " (" + why + "); it stays as it was");
      break;
  }
}

void FileIniStore::close() {
  if (open_) last_save_ = SaveOutcome::kSaved;
  if (open_ && !writes_.empty()) {
    // What still waits for the folder goes first, so that the later value of a key wins.
    std::vector<Write> earlier;
    if (const auto d = deferred_.find(name_); d != deferred_.end()) {
      earlier = std::move(d->second);
      deferred_.erase(d);
    }
    std::vector<Write> all = earlier;
    all.insert(all.end(), writes_.begin(), writes_.end());
    std::string why;
    switch (commit(name_, all, write_wait_, false, &why)) {
      case Commit::kDone:
        if (after_write) after_write();
        break;
      case Commit::kBusy:
        defer(name_, all);
        last_save_ = SaveOutcome::kLater;
        say_once("the save folder " + dir_.string() + " is held by another program: " + name_ +
                 " is written once it is free (at the latest when the game ends)");
        break;
      case Commit::kFailed:
        last_save_ = SaveOutcome::kFailed;
        if (!earlier.empty()) deferred_[name_] = std::move(earlier);  // they try again at exit
        say_once("cannot write " + file_.string() + " (" + why + "); it stays as it was");
        break;
    }
  }
  open_ = false;
  writes_.clear();
  text_.reset();
}

std::vector<IniEntry> FileIniStore::peek(std::string_view name) {
  IniText t;
  load(dir_ / std::string(name), t, nullptr, nullptr);
  std::vector<IniEntry> out = t.entries();
  // What waits for the folder counts as stored.
  if (const auto d = deferred_.find(std::string(name)); d != deferred_.end()) {
    for (const Write& w : d->second) w.apply_to(t);
    out = t.entries();
  }
  return out;
}

}  // namespace tf
