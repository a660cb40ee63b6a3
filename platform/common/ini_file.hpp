// INI-file store on real files in one save directory. The whole file is read at open(); at
// close() the bracket's writes are applied to the file as it is on disk at that moment (another
// instance of the game may have written it meanwhile) and the result is written through a
// temporary file of its own that is flushed, renamed over the old one, and the folder flushed
// too, so a crash never leaves a half-written file. Every line the store does not change is
// written back exactly as it was read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ini_store.hpp"

namespace tf {

// A file this large is no settings or progress file of ours: it reads as empty, unscanned.
inline constexpr std::uintmax_t kMaxIniBytes = 1 << 20;

// The text of an INI file as lines kept verbatim, with an index of its "key=value" entries.
// Lines that are not "[section]", "key=value", blank or a comment are kept too, unread.
class IniText {
 public:
  static IniText parse(std::string_view text);

  // The entry's value text (blanks and one pair of matching quotes removed); nullptr if absent.
  // A repeated key: the last one counts.
  const std::string* find(std::string_view section, std::string_view key) const;
  // Changes the value of the entry that find() sees, or adds the entry at the end of the last
  // block of its section, or adds the section (with the entry) at the end of the file.
  void set(std::string_view section, std::string_view key, std::string_view value);
  std::string text() const;
  std::vector<IniEntry> entries() const;
  // Lines that are none of the kinds above.
  int not_understood() const { return not_understood_; }
  int first_not_understood() const { return first_not_understood_; }

 private:
  struct Line {
    explicit Line(std::string r) : raw(std::move(r)) {}
    std::string raw;  // without its '\n'; may end in '\r'
    int section = -1;
    bool entry = false;
    std::string key;
    size_t value_at = 0;  // where the value starts in raw
    std::string value;    // the value text as find() gives it
  };
  void index();
  static std::string entry_id(int section, std::string_view key);

  std::vector<Line> lines_;
  std::vector<std::string> sections_;
  std::unordered_map<std::string, int> section_ids_;
  std::unordered_map<std::string, size_t> entries_;  // entry_id -> its last line
  std::vector<size_t> section_end_;                  // per section: last header or entry line
  bool crlf_ = false;
  int not_understood_ = 0;
  int first_not_understood_ = 0;
};

// Parses INI text into entries; a value that is not wholly a number is kept as NaN (reads as the
// default).
std::vector<IniEntry> parse_ini(const std::string& text);

class FileIniStore final : public IniStore {
 public:
  // Removes temporary files that a killed writer left in dir.
  explicit FileIniStore(std::filesystem::path dir);
  void open(std::string_view name) override;
  double read_real(std::string_view section, std::string_view key, double def) override;
  std::string read_text(std::string_view section, std::string_view key,
                        std::string_view def) override;
  void write_real(std::string_view section, std::string_view key, double value) override;
  void write_max(std::string_view section, std::string_view key, double value) override;
  void write_text(std::string_view section, std::string_view key, std::string_view text) override;
  void close() override;
  std::vector<IniEntry> peek(std::string_view name) override;

  // Called after every successful write (the browser build syncs its storage there).
  std::function<void()> after_write;

 private:
  struct Write {
    std::string section, key;
    double value;
    bool keep_larger;
    std::string text;  // what goes into the file
  };
  enum class Found { kNone, kRead, kTooLarge, kUnreadable };
  Found load(const std::filesystem::path& file, IniText& out, std::string* why) const;
  void write(const std::string& section, const std::string& key, double value, bool keep_larger,
             std::string text);
  bool commit(std::string* why);
  void say_once(const std::string& what);

  std::filesystem::path dir_;
  std::filesystem::path file_;
  std::string name_;
  IniText text_;
  std::vector<Write> writes_;
  bool open_ = false;
  std::vector<std::string> said_;
};

}  // namespace tf
