// File store seam: whole files of the game's own in a folder of the save folder (the replays).
//
// What every implementation guarantees:
// - Folder and file names are plain names (no separators, not "." or ".."); others are refused.
// - write() is atomic: the old file stays whole until the new one has been fully written
//   (temporary file, flush, rename), and it creates the folder when needed.
// - read() refuses a file larger than the bound it is given, without reading it.
// - list() gives the names of the folder's regular files, in no particular order; a missing
//   folder has none.
// - Every failure is false or empty, with a one-line reason where one is asked for.
// It deliberately does not: follow links out of the folder, or keep files open across calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

class FileStore {
 public:
  virtual ~FileStore() = default;
  virtual std::vector<std::string> list(std::string_view folder) = 0;
  virtual std::optional<std::string> read(std::string_view folder, std::string_view name,
                                          size_t max_bytes, std::string* why) = 0;
  virtual bool write(std::string_view folder, std::string_view name, std::string_view bytes,
                     std::string* why) = 0;
  virtual bool remove(std::string_view folder, std::string_view name) = 0;
  // Where the folder is, to tell the player (a path they can open); empty where there is none.
  virtual std::string where(std::string_view folder) const = 0;
  // Hands a copy of the file to the player outside the game (the browser's download); false
  // where the platform has no such way.
  virtual bool hand_out(std::string_view /*folder*/, std::string_view /*name*/) { return false; }
};

// A platform without files: nothing is kept.
class NoFiles final : public FileStore {
 public:
  std::vector<std::string> list(std::string_view) override { return {}; }
  std::optional<std::string> read(std::string_view, std::string_view, size_t,
                                  std::string* why) override {
    if (why) *why = "no files here";
    return std::nullopt;
  }
  bool write(std::string_view, std::string_view, std::string_view, std::string* why) override {
    if (why) *why = "no files here";
    return false;
  }
  bool remove(std::string_view, std::string_view) override { return false; }
  std::string where(std::string_view) const override { return {}; }
};

}  // namespace tf
