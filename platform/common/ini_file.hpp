// INI-file store on real files in one save directory. A file is read whole and kept in memory;
// open() reads it again only when its stamp on disk (device, inode, size, modification and change
// times) is no longer the one read, so another instance's write or a hand edit is seen at the
// next open(). At close() the bracket's writes are applied to the file as it is on disk at that
// moment (read again under the folder's lock) and the result is written through a temporary file
// of its own that is flushed, renamed over the old one, and the folder flushed too, so a crash
// never leaves a half-written file. Every line the store does not change is written back exactly
// as it was read. A file that is a symbolic link is written through to the file it names.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
  // Writes what still waits for the folder (see last_save()).
  ~FileIniStore() override;
  FileIniStore(const FileIniStore&) = delete;
  FileIniStore& operator=(const FileIniStore&) = delete;

  void open(std::string_view name) override;
  double read_real(std::string_view section, std::string_view key, double def) override;
  std::string read_text(std::string_view section, std::string_view key,
                        std::string_view def) override;
  void write_real(std::string_view section, std::string_view key, double value) override;
  void write_max(std::string_view section, std::string_view key, double value) override;
  void write_text(std::string_view section, std::string_view key, std::string_view text) override;
  void close() override;
  SaveOutcome last_save() const override { return last_save_; }
  std::vector<IniEntry> peek(std::string_view name) override;

  // How long a write waits for another program to let go of the save folder before it is put
  // off (at start-up too, for the tidying); at exit it waits exit_wait, then writes regardless.
  void set_lock_waits(std::chrono::milliseconds write_wait, std::chrono::milliseconds exit_wait) {
    write_wait_ = write_wait;
    exit_wait_ = exit_wait;
  }
  // Writes what waits for the folder now, waiting for it as at exit.
  void flush();
  // How many times a file was read from disk (the rest came from memory).
  uint64_t file_reads() const { return file_reads_; }

  // Called after every successful write (the browser build syncs its storage there).
  std::function<void()> after_write;

  // What identifies one version of a file on disk without reading it.
  struct Stamp {
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0, links = 0;
    int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const Stamp&) const = default;
  };

 private:
  struct Write {
    std::string section, key;
    double value;
    bool keep_larger;
    std::string text;  // what goes into the file
    // Makes the write on t; a best that only grows replaces only a smaller value, an absent one,
    // or one that is no number. (The one place that rule is kept.)
    void apply_to(IniText& t) const;
  };
  enum class Found { kNone, kRead, kTooLarge, kUnreadable };
  enum class Commit { kDone, kBusy, kFailed };
  // The file as it is now; *stamp (when given) is the version read, or !exists.
  Found load(const std::filesystem::path& file, IniText& out, std::string* why, Stamp* stamp) const;
  void write(const std::string& section, const std::string& key, double value, bool keep_larger,
             std::string text);
  // The value a read sees: this bracket's writes, then those waiting for the folder, then the file.
  std::optional<std::string> visible(std::string_view section, std::string_view key) const;
  Commit commit(const std::string& name, const std::vector<Write>& writes,
                std::chrono::milliseconds wait, bool or_regardless, std::string* why);
  // Commits what waits for name's file; reports a failure.
  void retry_deferred(const std::string& name, std::chrono::milliseconds wait, bool or_regardless);
  void defer(const std::string& name, const std::vector<Write>& writes);
  void say_once(const std::string& what);

  struct Cached {
    Stamp stamp;
    std::shared_ptr<const IniText> text;
  };

  std::filesystem::path dir_;
  std::filesystem::path file_;
  std::string name_;
  std::shared_ptr<const IniText> text_;
  std::vector<Write> writes_;
  bool open_ = false;
  SaveOutcome last_save_ = SaveOutcome::kSaved;
  // Each file as last read or written, kept while its stamp on disk stays the same.
  std::unordered_map<std::string, Cached> cache_;
  // Writes put off while another program held the folder, by file name.
  std::unordered_map<std::string, std::vector<Write>> deferred_;
  std::chrono::milliseconds write_wait_{250}, exit_wait_{3000};
  std::vector<std::string> said_;
  mutable uint64_t file_reads_ = 0;
};

}  // namespace tf
