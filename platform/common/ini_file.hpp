// INI-file store on real files in one save directory. The whole file is read at open() and, when
// anything was written, written back at close() through a temporary file that is flushed and then
// renamed over the old one, so a crash never leaves a half-written file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ini_store.hpp"

namespace tf {

// Parses INI text into entries; lines that are not "[section]" or "key=value" are skipped, and a
// value that is not wholly a number is kept as NaN (reads as the default).
std::vector<IniEntry> parse_ini(const std::string& text);
std::string format_ini(const std::vector<IniEntry>& entries);

class FileIniStore final : public IniStore {
 public:
  explicit FileIniStore(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void open(std::string_view name) override;
  double read_real(std::string_view section, std::string_view key, double def) override;
  std::string read_text(std::string_view section, std::string_view key,
                        std::string_view def) override;
  void write_real(std::string_view section, std::string_view key, double value) override;
  void close() override;
  std::vector<IniEntry> peek(std::string_view name) override;

  // Called after every successful write (the browser build syncs its storage there).
  std::function<void()> after_write;

 private:
  std::filesystem::path dir_;
  std::filesystem::path file_;
  std::vector<IniEntry> entries_;
  bool open_ = false;
  bool dirty_ = false;
};

}  // namespace tf
