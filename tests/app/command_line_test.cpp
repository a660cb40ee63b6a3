// The trifret command line as a process: exit codes, one-line errors naming the input line, and
// the report and trace of a headless run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/test_game.hpp"

namespace tf {
namespace {

struct ProcessResult {
  // Stays -1 when the process could not be started or did not exit by itself, so it never matches
  // an expected exit code.
  int status = -1;
  std::string out;  // standard output and standard error together
};

// The shell splits args into words, so a path holding spaces would break apart. Standard error is
// folded into the same pipe, which lets the tests count every line the program prints.
ProcessResult run(const std::string& args) {
  const std::string cmd = std::string(TRIFRET_BINARY_DIR) + "/trifret " + args + " 2>&1";
  ProcessResult r;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // Reading to the end of the output comes first, so the child is not cut off while still writing.
  // pclose returns a wait status, not the exit code, hence the unpacking: exit code 2 arrives as
  // 512 on Linux.
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Each test gets its own directory for input scripts and saves. The save directory is the same for
// every run within a test, so a later run reads what an earlier one stored.
struct CommandLine : ::testing::Test {
  CommandLine() : dir(test::temp_dir("cli")) {}
  ~CommandLine() override {
    // The overload taking an error code does not throw, so a failed clean-up cannot end the test
    // program from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string script(const std::string& text) {
    // Numbered names keep scripts apart: the error table below writes all of its scripts before
    // the first run starts.
    const auto f = dir / ("input" + std::to_string(++scripts) + ".txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program opens it.
    std::ofstream(f) << text;
    return f.string();
  }
  // Ends in a space so that further options can be appended directly.
  std::string base() {
    return "--headless --assets " + std::string(TRIFRET_ASSETS_DIR) + " --save-dir " +
           (dir / "save").string() + " ";
  }
  std::filesystem::path dir;
  int scripts = 0;
};

TEST_F(CommandLine, UsageAndInputErrorsExitWithTwoAndOneLine) {
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--bogus", "unknown option '--bogus'"},
      {"--start-song 13", "--start-song takes 1 to 12, or 100"},
      {"--frames x", "--frames needs a whole number"},
      {"--until nowhere", "no screen named 'nowhere'"},
      {"--frame-us 0", "positive"},
      {"--input " + script("5 tap 0 100,200\n7 jump 0 1,1\n"), "input line 2: unknown word 'jump'"},
      {"--input " + script("x tap 0 1,1\n"), "input line 1: expected a frame number"},
      {"--input " + script("\n\n3 tap 0 Nobody\n"), "input line 3: unknown entity type 'Nobody'"},
      {"--input " + script("3 key front\n"), "input line 1: expected 'key back'"},
      {"--input " + script("2 tap 0 Cilindro\n"),
       "input line 1: no Cilindro on screen room0 at frame 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ProcessResult r = run(base() + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // Exactly one newline means the message stands alone, with no usage text or second error after
    // it.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
}

// No frame limit is given, so the key in frame 3 is what stops the run, and the report counts that
// frame.
TEST_F(CommandLine, BackKeyOnTheTitleEndsTheGameNormally) {
  const ProcessResult r = run(base() + "--input " + script("3 key back\n") + " --report -");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"frames\":3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"ended\":true"), std::string::npos);
}

TEST_F(CommandLine, FramesAndUntilStopTheRun) {
  ProcessResult r = run(base() + "--frames 10 --report -");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"frames\":10"), std::string::npos);
  r = run(base() + "--start-song 3 --until room3 --report -");
  // The screen change happens within the first frame, so the run stops after 1.
  EXPECT_NE(r.out.find("\"frames\":1,\"screen\":\"room3\""), std::string::npos)
      << r.out.substr(0, 200);
  EXPECT_NE(r.out.find("\"Room\":\"Juego\""), std::string::npos);
}

TEST_F(CommandLine, TraceShowsScreenChangesCreationsAndMixerCalls) {
  const ProcessResult r = run(base() + "--start-song 12 --frames 2 --trace -");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("{\"frame\":0,\"event\":\"screen\",\"from\":\"\",\"to\":\"room0\"}"),
            std::string::npos);
  EXPECT_NE(
      r.out.find("{\"frame\":1,\"event\":\"audio.play\",\"sound\":\"snd_Play\",\"priority\":10}"),
      std::string::npos);
  EXPECT_NE(r.out.find("\"event\":\"screen\",\"from\":\"room0\",\"to\":\"room3\""),
            std::string::npos);
  EXPECT_NE(r.out.find("\"event\":\"create\",\"type\":\"Nota2\""), std::string::npos);
}

TEST_F(CommandLine, CalibrateTakesScriptedTapsAndStoresTheOffset) {
  // Frames of 10 ms: the click starts in frame 1, click k is heard at 250 + 600 k ms, so at
  // frame 26 + 60 k; every tap comes 3 frames (30 ms) after its click.
  std::string taps;
  // Sixteen taps, for clicks 4 to 19: the first at frame 26 + 240 + 3 = 269, the last at 1169,
  // inside the 1300 frames run. Clicks 0 to 3 get no tap.
  for (int k = 4; k < 20; ++k) taps += std::to_string(26 + 60 * k + 3) + " tap 0 240,500\n";
  ProcessResult r = run(base() + "--calibrate --frame-us 10000 --frames 1300 --input " +
                        script(taps) + " --report -");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"screen\":\"Calibrar\""), std::string::npos) << r.out.substr(0, 300);
  EXPECT_NE(r.out.find("\"stored_ms\":30"), std::string::npos) << r.out;
  std::ifstream in(dir / "save" / "settings.ini");
  // Stream buffer iterators skip no whitespace, so the line breaks survive for the match on two
  // adjacent lines.
  const std::string settings((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(settings.find("[timing]\naudio_offset_ms=30\n"), std::string::npos) << settings;

  // What no number is: one line, and the game plays on.
  std::ofstream(dir / "save" / "settings.ini") << "[timing]\ninput_offset_ms=late\n";
  // Without a report or trace, the complaint about the setting is the only output, which the count
  // of one newline relies on.
  r = run(base() + "--frames 3");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("input_offset_ms=late is not a number"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

  r = run(base() + "--calibrate --start-song 3");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("--calibrate and --start-song exclude each other"), std::string::npos);
}

}  // namespace
}  // namespace tf
