// INI-file store seam: one named file in the game's own writable storage.
//
// What every implementation guarantees:
// - open() of a missing or unreadable file gives an empty file; a value that is not a number
//   reads as the default.
// - read_text() gives a value as the text written in the file (surrounding blanks and one pair of
//   matching quotes removed), whether or not it is a number; an absent key gives the default.
// - Writes made between open() and close() reach storage at close(), atomically: the old file
//   stays whole until the new one has been fully written (temporary file, flush, rename).
// - close() applies the bracket's writes to the file as it is then, so what another instance of
//   the game wrote meanwhile under other keys stays; write_max() keeps the larger of its value
//   and the one the file then holds (a best that only grows loses nothing to a concurrent play).
// - write_text() stores a value as the text given (a text with a line end in it is not stored).
// - The file stays plain INI text ("[section]" lines and "key=value" lines), and every line that
//   no write changes is kept as it was, comments and lines the store cannot read included.
// - A write that cannot be made at once because another program holds the save folder waits in
//   memory (reads see it) and goes with the next access to that file or at exit.
// It deliberately does not keep a file open across calls to open(). A failure is one line on
// standard error; last_save() tells the caller what became of the last bracket's writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tf {

// The settings file, which the game and the platforms share (each reads its own sections).
inline constexpr const char* kSettingsFile = "settings.ini";

// What became of the writes of the last bracket closed.
enum class SaveOutcome {
  kSaved,   // on the file (or there was nothing to write)
  kLater,   // the save folder was busy: the writes wait in memory for the next access or exit
  kFailed,  // they could not be written (the reason went to standard error)
};

struct IniEntry {
  std::string section, key;
  double value = 0;
  std::string text;  // the value as written in the file
};

class IniStore {
 public:
  virtual ~IniStore() = default;
  virtual void open(std::string_view name) = 0;
  virtual double read_real(std::string_view section, std::string_view key, double def) = 0;
  virtual std::string read_text(std::string_view section, std::string_view key,
                                std::string_view def) = 0;
  virtual void write_real(std::string_view section, std::string_view key, double value) = 0;
  virtual void write_max(std::string_view section, std::string_view key, double value) = 0;
  virtual void write_text(std::string_view section, std::string_view key,
                          std::string_view text) = 0;
  virtual void close() = 0;
  virtual SaveOutcome last_save() const { return SaveOutcome::kSaved; }
  // Every section and key of the named file as stored now (for reports; not a game access).
  virtual std::vector<IniEntry> peek(std::string_view name) = 0;
};

}  // namespace tf
