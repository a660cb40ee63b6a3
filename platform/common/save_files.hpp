// The file store on real files: folders of the save folder. A write goes through a temporary file
// of its own ("<name>.<pid>-<n>.tmp") that is flushed, renamed over the old file, and the folder
// flushed too, while the writer holds the folder (instances of the game sharing it take turns);
// the temporary files a killed writer left are removed the first time the folder is used.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/file_store.hpp"

namespace tf {

class SaveFolderFiles final : public FileStore {
 public:
  explicit SaveFolderFiles(std::filesystem::path save_dir) : dir_(std::move(save_dir)) {}

  std::vector<std::string> list(std::string_view folder) override;
  std::optional<std::string> read(std::string_view folder, std::string_view name, size_t max_bytes,
                                  std::string* why) override;
  bool write(std::string_view folder, std::string_view name, std::string_view bytes,
             std::string* why) override;
  bool remove(std::string_view folder, std::string_view name) override;
  std::string where(std::string_view folder) const override;
  bool hand_out(std::string_view folder, std::string_view name) override;

  // Called after every write or removal (the browser build syncs its storage there).
  std::function<void()> after_change;
  // Hands a file at this path to the player (the browser's download); none by default.
  std::function<bool(const std::filesystem::path&)> hand_out_file;

 private:
  void tidy(const std::filesystem::path& folder);

  std::filesystem::path dir_;
  std::set<std::string> tidied_;
};

}  // namespace tf
