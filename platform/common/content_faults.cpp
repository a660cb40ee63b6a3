/*
 * Prints content problems to stderr, at most one for each path. Once check_content_folder() has
 * found the folder missing, faults of files inside it are dropped, as that one message covers
 * them.
 */
#include "platform/content_faults.hpp"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace tf {

namespace {
struct Said {
  std::mutex mutex;  // the mixer may open recordings off the game's thread
  std::set<std::string> files;
  std::filesystem::path missing_folder;
};
Said& said() {
  static Said s;
  return s;
}
bool inside(const std::filesystem::path& file, const std::filesystem::path& dir) {
  if (dir.empty()) return false;
  std::string d = dir.lexically_normal().string();
  // The closing slash stops "data2/a.ogg" from counting as inside "data".
  if (d.back() != '/') d += '/';
  const std::string f = file.lexically_normal().string();
  return f.compare(0, d.size(), d) == 0;
}
}  // namespace

void report_content_fault(const std::filesystem::path& file, std::string_view what) {
  Said& s = said();
  std::lock_guard lock(s.mutex);
  if (inside(file, s.missing_folder)) return;
  // Keyed by path alone, so a second, different fault of the same file is not printed.
  if (!s.files.insert(file.string()).second) return;
  std::fprintf(stderr, "trifret: %s: %.*s\n", file.string().c_str(), static_cast<int>(what.size()),
               what.data());
}

void check_content_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return;
  report_content_fault(dir,
                       "no content folder there; the game runs without pictures, sound, "
                       "notes and text");
  Said& s = said();
  // Locked only after the report has returned, since that takes the same non-recursive mutex.
  std::lock_guard lock(s.mutex);
  s.missing_folder = dir;
}

}  // namespace tf
