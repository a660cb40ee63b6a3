// What every backend holds alike: the progress store and the other files of the save folder, the
// house ads, and the double-tap switch. A backend derives from this and calls frame_passed() with
// each frame's duration, so that the services on the game's clock move on with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>

#include "platform/common/house_ads.hpp"
#include "platform/common/ini_file.hpp"
#include "platform/common/save_files.hpp"
#include "platform/platform.hpp"

namespace tf {

class PlatformBase : public Platform {
 public:
  IniStore& ini() override { return ini_; }
  AdService& ads() override { return ads_; }
  FileStore& files() override { return files_; }
  void set_double_tap_is_right_click(bool) override {}  // see Platform
  std::filesystem::path cache_dir() const override { return cache_dir_; }

  FileIniStore& file_ini() { return ini_; }
  SaveFolderFiles& save_files() { return files_; }
  HouseAds& house_ads() { return ads_; }

 protected:
  explicit PlatformBase(std::filesystem::path save_dir)
      : cache_dir_(cache_dir_of(save_dir)), ini_(save_dir), files_(save_dir) {}
  // The frame that has just begun lasts us microseconds; returns us.
  int64_t frame_passed(int64_t us) {
    ads_.advance(us);
    return us;
  }

  std::filesystem::path cache_dir_;
  FileIniStore ini_;
  SaveFolderFiles files_;
  HouseAds ads_;
};

}  // namespace tf
