// The progress file: its sections and keys, absence as zero, best-only-grows, safe writes, and
// plain INI text that other INI tools read and write.
#include "store/progress.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/common/ini_file.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

struct Progress : ::testing::Test {
  Progress() : dir(test::temp_dir("ini")), ini(dir) {}
  ~Progress() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string file_text() {
    std::ifstream in(dir / kProgressFile);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write_text(const std::string& t) { std::ofstream(dir / kProgressFile) << t; }
  std::filesystem::path dir;
  FileIniStore ini;
};

TEST_F(Progress, SectionNamesAreBareDecimalNumbers) {
  EXPECT_EQ(song_section(1), "1");
  EXPECT_EQ(song_section(7), "7");
  EXPECT_EQ(song_section(12), "12");
  EXPECT_EQ(song_section(100), "100");
}

TEST_F(Progress, NoFileReadsZeroAndCreatesNothing) {
  EXPECT_EQ(read_best(ini, 3), 0);
  EXPECT_EQ(read_tutorial_flag(ini), 0);
  record_best(ini, 3, 0);  // 0 is not above the default 0
  EXPECT_FALSE(std::filesystem::exists(dir / kProgressFile));
}

TEST_F(Progress, BestOnlyGrowsAndReadsBackWhole) {
  record_best(ini, 7, 42);
  EXPECT_EQ(read_best(ini, 7), 42);
  const std::string after_first = file_text();
  record_best(ini, 7, 42);  // equal: nothing written
  record_best(ini, 7, 10);  // lower: nothing written
  EXPECT_EQ(file_text(), after_first);
  record_best(ini, 7, 43);
  EXPECT_EQ(read_best(ini, 7), 43);
  EXPECT_EQ(file_text(), "[7]\naciertos=43\n");
}

TEST_F(Progress, TutorialFlagAndSongsLiveSideBySide) {
  write_tutorial_flag(ini);
  record_best(ini, 100, 14);
  record_best(ini, 12, 90);
  EXPECT_EQ(read_tutorial_flag(ini), 1);
  EXPECT_EQ(read_best(ini, 100), 14);
  EXPECT_EQ(read_best(ini, 12), 90);
  EXPECT_EQ(read_best(ini, 1), 0);
  write_tutorial_flag(ini);  // written again at every tutorial end: still one key
  EXPECT_EQ(ini.peek(kProgressFile).size(), 3u);
}

TEST_F(Progress, UnreadableTextAndNonNumbersReadAsZero) {
  const struct {
    const char* text;
    double best7;
  } cases[] = {
      {"\x01\x02 garbage without structure \xff\n", 0},
      {"[7]\naciertos=lots\n", 0},
      {"[7]\naciertos=12abc\n", 0},
      {"[7]\naciertos=\n", 0},
      {"[7\naciertos=5\n", 0},  // a broken header names no section we know
      {"[7]\naciertos=5\naciertos=9\n", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_text(c.text);
    EXPECT_EQ(read_best(ini, 7), c.best7);
  }
  // A later write still works and keeps the file plain.
  write_text("[7]\naciertos=lots\n");
  record_best(ini, 7, 3);
  EXPECT_EQ(read_best(ini, 7), 3);
}

TEST_F(Progress, ReadsFilesWrittenByOtherIniTools) {
  // The layout other tools write: spaces around '=', comments, blank lines, a byte-order mark,
  // Windows line ends, sections of its own.
  write_text(
      "\xEF\xBB\xBF; saved by hand\r\n[tutorial]\r\nhecho = 1\r\n\r\n[7]\r\naciertos = 120\r\n"
      "[extra]\r\nnote = 3\r\n");
  EXPECT_EQ(read_tutorial_flag(ini), 1);
  EXPECT_EQ(read_best(ini, 7), 120);
  record_best(ini, 7, 121);
  EXPECT_EQ(read_best(ini, 7), 121);
  EXPECT_EQ(read_tutorial_flag(ini), 1);
}

TEST_F(Progress, OurFileIsReadByPythonsIniParser) {
  if (std::system("python3 -c 'import configparser' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3";
  write_tutorial_flag(ini);
  record_best(ini, 4, 276);
  const std::string cmd =
      "python3 -c \"import configparser,sys; c=configparser.ConfigParser(); c.read('" +
      (dir / kProgressFile).string() +
      "'); sys.exit(0 if c['4'].getint('aciertos')==276 and c['tutorial'].getint('hecho')==1 else "
      "1)\"";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace tf
