// For targets whose reader takes a path: the input as a file that lives only in memory, so a run
// leaves nothing in the temporary folder, whatever way it ends.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tf::fuzz {

// The path of a file holding data until the next call ("" if it cannot be made).
inline std::string as_file(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("trifret-fuzz", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0) return "";
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return "";
    done += static_cast<size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace tf::fuzz
