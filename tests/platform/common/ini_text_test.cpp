// Text reads from the INI-file store, beside its number reads.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/common/ini_file.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

class IniTextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir = temp_dir("ini");
  FileIniStore ini{dir};
};

TEST_F(IniTextTest, GivesTheWrittenTextWhetherOrNotItIsANumber) {
  std::ofstream(dir / "s.ini")
      << "[a]\nname =  some unit/1 \nquoted=\"x y\"\nsingle='z'\nnum=12.5\n"
         "empty=\nrepeat=1\nrepeat=two\n";
  ini.open("s.ini");
  EXPECT_EQ(ini.read_text("a", "name", "d"), "some unit/1");
  EXPECT_EQ(ini.read_text("a", "quoted", "d"), "x y");
  EXPECT_EQ(ini.read_text("a", "single", "d"), "z");
  EXPECT_EQ(ini.read_text("a", "num", "d"), "12.5");
  EXPECT_EQ(ini.read_text("a", "empty", "d"), "");
  EXPECT_EQ(ini.read_text("a", "repeat", "d"), "two");
  EXPECT_EQ(ini.read_text("a", "missing", "d"), "d");
  EXPECT_EQ(ini.read_text("b", "name", "d"), "d");
  // Number reads are unchanged: a text value reads as the default.
  EXPECT_EQ(ini.read_real("a", "name", -1), -1);
  EXPECT_EQ(ini.read_real("a", "num", -1), 12.5);
  ini.close();
}

TEST_F(IniTextTest, MissingFileAndClosedStoreGiveTheDefault) {
  EXPECT_EQ(ini.read_text("a", "name", "d"), "d");  // not open
  ini.open("none.ini");
  EXPECT_EQ(ini.read_text("a", "name", "d"), "d");
  ini.close();
  EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

TEST_F(IniTextTest, AWrittenNumberReadsBackAsItsText) {
  ini.open("p.ini");
  ini.write_real("7", "aciertos", 120);
  EXPECT_EQ(ini.read_text("7", "aciertos", ""), "120");
  ini.close();
  ini.open("p.ini");
  EXPECT_EQ(ini.read_text("7", "aciertos", ""), "120");
  EXPECT_EQ(ini.read_real("7", "aciertos", 0), 120);
  ini.close();
}

}  // namespace
}  // namespace tf::test
