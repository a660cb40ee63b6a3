// Text values written to the store (the settings' key names and language): stored as given,
// read back as given, every other line kept; a value with a line end is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/common/ini_file.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(IniTextWrite, TextsAreStoredAsGivenAndTheRestOfTheFileStays) {
  const fs::path dir = temp_dir("initext");
  std::ofstream(dir / "settings.ini", std::ios::binary)
      << "; mine\n[keys]\nlane1 = F,Left   ; my comment stays? no: it is the value\n"
         "lane2=G\n[ui]\nlanguage=\n";
  {
    FileIniStore ini(dir);
    ini.open("settings.ini");
    ini.write_text("keys", "lane2", "Keypad 1,;");
    ini.write_text("ui", "language", "es");
    ini.write_text("pad", "pause", "start");
    EXPECT_EQ(ini.read_text("keys", "lane2", "?"), "Keypad 1,;");  // as written, before the close
    ini.close();
  }
  EXPECT_EQ(slurp(dir / "settings.ini"),
            "; mine\n[keys]\nlane1 = F,Left   ; my comment stays? no: it is the value\n"
            "lane2=Keypad 1,;\n[ui]\nlanguage=es\n\n[pad]\npause=start\n");
  FileIniStore again(dir);
  again.open("settings.ini");
  EXPECT_EQ(again.read_text("keys", "lane2", "?"), "Keypad 1,;");
  EXPECT_EQ(again.read_text("ui", "language", "?"), "es");
  // A line end would make lines of its own: nothing of that write reaches the file.
  again.write_text("ui", "language", "es\n[keys]\nlane1=X");
  again.close();
  EXPECT_EQ(slurp(dir / "settings.ini").find("lane1=X"), std::string::npos);
  EXPECT_NE(slurp(dir / "settings.ini").find("language=es\n"), std::string::npos);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tf::test
