/*
 * Lists, reads, replaces and removes files kept one folder deep below the save folder. A folder or
 * file name becomes part of a path only after plain_name accepts it. Writing, removing and tidying
 * take turns through Hold, a lock on the folder itself; listing and reading need none for their
 * own work, because a new version appears by a rename in one step. Listing or writing also
 * triggers the tidying of that folder, and a successful change ends with after_change.
 */
#include "platform/common/save_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace tf {

namespace {

bool plain_name(std::string_view n) {
  // The length 3 is given so that the zero byte counts as one of the refused characters; without
  // it the set would end before it.
  return !n.empty() && n.size() <= 200 && n != "." && n != ".." &&
         n.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool our_temp(const std::string& name) {
  // "<name>.<pid>-<n>.tmp"
  constexpr std::string_view kTmp = ".tmp";
  if (name.size() <= kTmp.size() || name.compare(name.size() - kTmp.size(), kTmp.size(), kTmp))
    return false;
  const std::string stem = name.substr(0, name.size() - kTmp.size());
  // The last dot, since the name itself may hold dots: "song.txt.412-7.tmp" gives the stem
  // "song.txt.412-7" and the tag "412-7". "a.tmp" has no dot left in its stem and is an ordinary
  // file.
  const auto dot = stem.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string tag = stem.substr(dot + 1);
  const auto dash = tag.find('-');
  return dash != std::string::npos && dash > 0 && dash + 1 < tag.size() &&
         tag.find_first_not_of("0123456789-") == std::string::npos &&
         tag.find('-', dash + 1) == std::string::npos;
}

// The folder held while its files change, so that instances sharing it take turns. The wait is
// bounded (another program may hold it for ever); where there are no locks it goes on without.
class Hold {
 public:
  // held() turns false only when the wait runs out. If the folder cannot be opened or locked for
  // another reason, it stays true and the work goes on unlocked.
  explicit Hold(const std::filesystem::path& dir) {
#ifndef __EMSCRIPTEN__
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    constexpr std::chrono::milliseconds kWait{300};
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (std::chrono::milliseconds pause{1};;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        held_ = false;
        return;
      }
      // Pauses of 1, 2, 4, 8, then 10 ms, the last one cut to what is left of the 300.
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds{10});
    }
#else
    (void)dir;
#endif
  }
  ~Hold() {
    // Closing the descriptor also gives up the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  bool held() const {
    return held_;
  }
  // Puts the folder's own entries on disk, so that a rename or removal lasts through a power cut.
  void flush() const {
    if (fd_ >= 0) ::fsync(fd_);
  }

 private:
  int fd_ = -1;
  bool held_ = true;
};

bool write_all(int fd, std::string_view text) {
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

void SaveFolderFiles::tidy(const std::filesystem::path& folder) {
  if (!tidied_.insert(folder.string()).second) return;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  // Every writer holds the folder while its temporary file exists.
  Hold hold(folder);
  if (!hold.held()) {
    tidied_.erase(folder.string());  // another time
    return;
  }
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // Separate from ec, so that trouble with one entry does not end the loop.
    std::error_code e;
    if (our_temp(it->path().filename().string()) && it->is_regular_file(e))
      std::filesystem::remove(it->path(), e);
  }
}

std::vector<std::string> SaveFolderFiles::list(std::string_view folder) {
  std::vector<std::string> out;
  if (!plain_name(folder)) return out;
  const std::filesystem::path dir = dir_ / std::string(folder);
  tidy(dir);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    const std::string name = it->path().filename().string();
    // Looks at the entry itself, so symbolic links are left out, as read() refuses to open them.
    if (!our_temp(name) && it->symlink_status(e).type() == std::filesystem::file_type::regular)
      out.push_back(name);
  }
  return out;
}

std::optional<std::string> SaveFolderFiles::read(std::string_view folder, std::string_view name,
                                                 size_t max_bytes, std::string* why) {
  const auto fail = [&](const std::string& w) -> std::optional<std::string> {
    if (why) *why = w;
    return std::nullopt;
  };
  if (!plain_name(folder) || !plain_name(name)) return fail("not a plain file name");
  const std::filesystem::path file = dir_ / std::string(folder) / std::string(name);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  // Asked of the open descriptor, so the answers concern the very file that is read, even if its
  // name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a file");
  }
  // Checked before the buffer is allocated; a file of exactly max_bytes passes.
  if (static_cast<uintmax_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return fail("over " + std::to_string(max_bytes) + " bytes");
  }
  std::string out(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Drops the unfilled tail if the file shrank after its size was taken.
  out.resize(got);
  return out;
}

bool SaveFolderFiles::write(std::string_view folder, std::string_view name, std::string_view bytes,
                            std::string* why) {
  const auto fail = [&](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  // A name shaped like a temporary file is refused too: list() would hide it and tidy() would
  // delete it.
  if (!plain_name(folder) || !plain_name(name) || our_temp(std::string(name)))
    return fail("not a plain file name");
  const std::filesystem::path dir = dir_ / std::string(folder);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec))
    return fail("cannot make the folder " + dir.string());
  // Must come before the Hold below: tidy() takes its own, and flock makes two descriptors rivals
  // even within one process.
  tidy(dir);
  Hold hold(dir);
  if (!hold.held()) return fail("the folder " + dir.string() + " is held by another program");
  // The process id tells instances apart, the counter the writes within one.
  static std::atomic<unsigned long> serial{0};
  const std::filesystem::path tmp =
      dir / (std::string(name) + "." + std::to_string(static_cast<long>(::getpid())) + "-" +
             std::to_string(++serial) + ".tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(std::strerror(errno));
  bool ok = write_all(fd, bytes);
  // Saved at once, since the close and the clean-up below may change errno.
  int err = ok ? 0 : errno;
  // The bytes must be on disk before the rename, or a crash could leave the name on an incomplete
  // file.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    // Until this succeeds the old file is untouched, so a failure before it costs only the
    // temporary one.
    std::filesystem::rename(tmp, dir / std::string(name), ec);
    if (ec) {
      ok = false;
      err = ec.value();
    }
  }
  if (!ok) {
    std::filesystem::remove(tmp, ec);
    return fail(std::strerror(err));
  }
  hold.flush();
  if (after_change) after_change();
  return true;
}

bool SaveFolderFiles::remove(std::string_view folder, std::string_view name) {
  if (!plain_name(folder) || !plain_name(name)) return false;
  const std::filesystem::path dir = dir_ / std::string(folder);
  std::error_code ec;
  bool removed = false;
  {
    // The inner block ends the hold before after_change runs.
    Hold hold(dir);
    if (!hold.held()) return false;
    removed = std::filesystem::remove(dir / std::string(name), ec);
    if (removed) hold.flush();
  }
  if (removed && after_change) after_change();
  return removed;
}

std::string SaveFolderFiles::where(std::string_view folder) const {
  if (!plain_name(folder)) return {};
  std::error_code ec;
  // Needs no existing folder; if the absolute path cannot be had, the path as configured is
  // returned.
  const std::filesystem::path abs = std::filesystem::absolute(dir_ / std::string(folder), ec);
  return (ec ? dir_ / std::string(folder) : abs).lexically_normal().string();
}

bool SaveFolderFiles::hand_out(std::string_view folder, std::string_view name) {
  if (!hand_out_file || !plain_name(folder) || !plain_name(name)) return false;
  return hand_out_file(dir_ / std::string(folder) / std::string(name));
}

}  // namespace tf
