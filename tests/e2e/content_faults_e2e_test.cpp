// Broken or missing content through the real binary: the game runs on, and standard error has
// one line per unusable file, naming it and what is wrong, said once however often it is met.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/sounds.hpp"
#include "platform/common/ogg_length.hpp"
#include "songs/catalogue.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

const fs::path kBinary = fs::path(TRIFRET_BINARY_DIR) / "trifret";
const fs::path kAssets = TRIFRET_ASSETS_DIR;
constexpr int kSong = 11;

std::string read_file(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class ContentFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBinary) || !fs::exists(kAssets / "fonts" / "font0.ttf"))
      GTEST_SKIP() << "no binary or assets";
    // A copy of the content folder made of links, so single files can be broken.
    for (const auto& e : fs::recursive_directory_iterator(kAssets)) {
      const fs::path to = assets / fs::relative(e.path(), kAssets);
      if (e.is_directory()) {
        fs::create_directories(to);
      } else {
        fs::create_symlink(e.path(), to);
      }
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void replace(const std::string& rel, const std::string& text) {
    fs::remove(assets / rel);
    std::ofstream(assets / rel, std::ios::binary) << text;
  }
  // Runs the binary; returns its standard error.
  std::string run(const std::string& args, const fs::path& content) {
    const fs::path err = dir / "stderr.txt";
    const std::string cmd = "'" + kBinary.string() + "' --assets '" + content.string() +
                            "' --save-dir '" + (dir / "save").string() + "' " + args + " 2>'" +
                            err.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << read_file(err);
    return read_file(err);
  }
  fs::path dir = temp_dir("content");
  fs::path assets = dir / "assets";
};

TEST_F(ContentFaults, EachBrokenFileIsNamedOnceWithWhatIsWrong) {
  const SongRow& row = *find_song(kSong);
  const std::string chart = "charts/" + std::string(row.chart);
  const std::string lead = sound_file(row.guitarras);
  // Each broken file, and a piece of what its line must say.
  const std::map<std::string, std::pair<std::string, std::string>> broken = {
      {chart, {"1 51\nthree 60\n", "line 2"}},  // the chart reader's own message
      {lead, {std::string(4096, '\0'), "not an OGG Vorbis recording"}},
      {"fonts/font0.ttf", {std::string(4096, 'x'), "not a font"}},
      {"textures/slot9.png", {"not a picture", "not a PNG picture"}},  // the neck
  };
  for (const auto& [rel, bad] : broken) replace(rel, bad.first);
  // Offscreen, so pictures and the font are loaded too.
  const std::string said =
      run("--screenshot '" + (dir / "shot.png").string() + "' --at-frame 40 --frames 41 " +
              "--start-song " + std::to_string(kSong),
          assets);
  const auto lines = lines_of(said);
  for (const auto& [rel, bad] : broken) {
    int named = 0;
    for (const std::string& l : lines) {
      if (l.find((assets / rel).string()) == std::string::npos) continue;
      ++named;
      EXPECT_EQ(l.rfind("trifret: ", 0), 0u) << l;
      EXPECT_NE(l.find(bad.second), std::string::npos) << l;
    }
    EXPECT_EQ(named, 1) << rel << "\n" << said;
  }
  EXPECT_EQ(lines.size(), broken.size()) << said;
  EXPECT_TRUE(fs::exists(dir / "shot.png"));
}

TEST_F(ContentFaults, AFileMetAgainIsNotNamedAgain) {
  // The broken chart is read at the start of every play: play the song, then retry it.
  const SongRow& row = *find_song(kSong);
  replace("charts/" + std::string(row.chart), "1 51\nthree 60\n");
  const double seconds =
      static_cast<double>(ogg_vorbis_length_us(kAssets / sound_file(row.pista))) / 1e6;
  ASSERT_GT(seconds, 0);
  const int results = static_cast<int>(seconds * row.play_fps) + 30;
  std::ofstream(dir / "input.txt") << results << " tap 0 recargar\n";
  const std::string said =
      run("--headless --start-song " + std::to_string(kSong) + " --frames " +
              std::to_string(results + 30) + " --input '" + (dir / "input.txt").string() + "'",
          assets);
  const auto lines = lines_of(said);
  ASSERT_EQ(lines.size(), 1u) << said;
  EXPECT_NE(lines[0].find(row.chart), std::string::npos) << said;
}

TEST_F(ContentFaults, AMissingContentFolderIsOneLine) {
  const std::string said =
      run("--headless --frames 30 --start-song " + std::to_string(kSong), dir / "no-such-folder");
  const auto lines = lines_of(said);
  ASSERT_EQ(lines.size(), 1u) << said;
  EXPECT_NE(lines[0].find("no-such-folder"), std::string::npos) << said;
}

TEST_F(ContentFaults, AMissingClickIsNamedWhenItWouldSound) {
  fs::remove(assets / sound_file(kSndPlay));
  // The Play button's click sounds on its release.
  std::ofstream(dir / "input.txt") << "5 tap 0 btn_play\n";
  const std::string said =
      run("--headless --frames 30 --input '" + (dir / "input.txt").string() + "'", assets);
  const auto lines = lines_of(said);
  ASSERT_EQ(lines.size(), 1u) << said;
  EXPECT_NE(lines[0].find(sound_file(kSndPlay)), std::string::npos) << said;
  EXPECT_NE(lines[0].find("missing"), std::string::npos) << said;
}

}  // namespace
}  // namespace tf::test
