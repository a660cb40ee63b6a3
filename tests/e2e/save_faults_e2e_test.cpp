// Saving a best through the real binary when the save folder will not take it: a full disk, and
// a folder another program holds. The results screen tells the player, standard error says why
// in one line, and a best that waited for the folder is on the file when the game has ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_process.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

const fs::path kBinary = fs::path(TRIFRET_BINARY_DIR) / "trifret";
const fs::path kAssets = TRIFRET_ASSETS_DIR;

std::string read_file(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SaveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBinary) || !fs::exists(kAssets / "sounds" / "slot26.ogg"))
      GTEST_SKIP() << "no binary or assets";
    std::ofstream(save / "Canciones.ini") << "; mine\n[12]\naciertos=3\n";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(save, ec);
  }
  // Plays song 12 by the bot to its results under `shell` (set before the game starts); the
  // results screen's lesson as the report has it, and what the game said on standard error.
  struct Run {
    int status;
    std::string lesson, said;
  };
  Run play(const std::string& shell) {
    // Standard error into the same pipe (a file would be held to the limit too); its lines are
    // the ones that start with the game's name, the report is the one that starts with a brace.
    const std::string cmd = "bash -c \"" + shell + "; exec '" + kBinary.string() +
                            "' --headless --assets '" + kAssets.string() + "' --save-dir '" +
                            save.string() +
                            "' --start-song 12 --autoplay --until RoomResumen --report -\" 2>&1";
    const ProcessOutput out = run_process(cmd);
    Run r{out.status, "", ""};
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("trifret:", 0) == 0) r.said += line + "\n";
      const auto at = line.find("\"type\":\"Leccion\"");
      if (at != std::string::npos) r.lesson = line.substr(at, line.find('}', at) - at);
    }
    return r;
  }
  fs::path save = temp_dir("save-faults");
};

TEST_F(SaveFaults, AFullDiskSaysTheNewBestWasNotSaved) {
  // No file may grow (as on a full disk); the signal that would stop the game is ignored, as
  // the write's failure is what is meant.
  const Run r = play("trap '' XFSZ; ulimit -f 0");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.lesson.find("\"new_best\":true,\"new_best_score\":true,\"saved\":\"no\""),
            std::string::npos)
      << r.lesson;
  // One line for each file the play could not write: the best hit count's, the best score's and
  // the play's replays.
  EXPECT_NE(r.said.find("cannot write " + (save / "Canciones.ini").string()), std::string::npos)
      << r.said;
  EXPECT_NE(r.said.find("cannot write " + (save / "scores.ini").string()), std::string::npos)
      << r.said;
  EXPECT_NE(r.said.find("cannot keep the replays play-000001.trp, best-12.trp"), std::string::npos)
      << r.said;
  EXPECT_EQ(std::count(r.said.begin(), r.said.end(), '\n'), 3) << r.said;
  EXPECT_EQ(read_file(save / "Canciones.ini"), "; mine\n[12]\naciertos=3\n");
}

TEST_F(SaveFaults, ABestThatWaitsForAHeldFolderIsOnTheFileWhenTheGameEnds) {
  // This process holds the folder for the whole run, as another program would.
  const int fd = ::open(save.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  const Run r = play("true");
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(fd);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.lesson.find("\"new_best\":true,\"new_best_score\":true,\"saved\":\"later\""),
            std::string::npos)
      << r.lesson;
  EXPECT_NE(r.said.find("held by another program"), std::string::npos) << r.said;
  // Waited for a while at the end, then written all the same, the hand-written line kept.
  EXPECT_LT(took, std::chrono::seconds(20));
  const std::string now = read_file(save / "Canciones.ini");
  EXPECT_EQ(now.rfind("; mine\n[12]\naciertos=", 0), 0u) << now;
  EXPECT_GT(std::stoi(now.substr(now.rfind('=') + 1)), 3) << now;
}

}  // namespace
}  // namespace tf::test
