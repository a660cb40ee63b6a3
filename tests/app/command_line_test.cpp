// The trifret command line as a process: exit codes, one-line errors naming the input line, and
// the report and trace of a headless run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "gameplay/play_layout.hpp"
#include "songs/catalogue.hpp"
#include "tests/e2e/json_reader.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

struct ProcessResult {
  // Stays -1 when the process could not be started or did not exit by itself, so it never matches
  // an expected exit code.
  int status = -1;
  std::string out;  // standard output and standard error together
};

ProcessResult run(const std::string& args) {
  // A run that never ends fails the test instead of holding it.
  const std::string cmd =
      "timeout 60 " + std::string(TRIFRET_BINARY_DIR) + "/trifret " + args + " 2>&1";
  ProcessResult r;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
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
      // Numbers out of their range, which used to wrap or saturate.
      {"--frame-us 9223372036854775808", "--frame-us takes 1 to 3600000000"},
      {"--frame-us 33333,99999999999999999999", "--frame-us takes 1 to 3600000000"},
      {"--frames 18446744073709551616", "--frames takes 0 to 18446744073709551615"},
      {"--seed 99999999999999999999", "--seed takes 0 to"},
      {"--screenshot " + (dir / "a.png").string() + " --at-frame 0", "--at-frame takes 1 to"},
      {"--screenshot " + (dir / "a.png").string() + " --at-frame 18446744073709551616",
       "--at-frame takes 1 to"},
      {"--input " + script("3 tap 4 10,10\n"), "input line 1: pointers are 0 to 3, got '4'"},
      {"--input " + script("3 down 255 10,10\n"), "pointers are 0 to 3, got '255'"},
      {"--input " + script("3 tap 0 nan,nan\n"), "input line 1: bad position 'nan,nan'"},
      {"--input " + script("3 tap 0 inf,10\n"), "bad position 'inf,10'"},
      {"--input " + script("3 tap 0 10,1e999\n"), "bad position '10,1e999'"},
      {"--input " + script("18446744073709551615 tap 0 1,1\n"),
       "input line 1: a tap's release needs the frame after it"},
      {"--input " + script("18446744073709551616 tap 0 1,1\n"), "expected a frame number from 1"},
      // Pictures between frames go with a picture: the window, or a screenshot at a rate.
      {"--display-hz 60", "--display-hz needs pictures: the window or --screenshot"},
      {"--screenshot " + (dir / "a.png").string() + " --at-frame 3 --display-hz 0",
       "--display-hz with --screenshot takes 1 to 1000"},
      {"--screenshot " + (dir / "a.png").string() + " --at-frame 3 --at-refresh 1",
       "--at-refresh goes with --screenshot and --display-hz"},
      {"--display-hz 1001", "--display-hz takes 0 to 1000"},
      // An event's time lies in the second before its frame.
      {"--input " + script("3 tap 0 1,1 @5\n"),
       "input line 1: a time is @-1000 to @0 ms before the frame, got '@5'"},
      {"--input " + script("3 tap 0 1,1 @-1000.5\n"), "got '@-1000.5'"},
      {"--input " + script("3 key back @soon\n"), "got '@soon'"},
      {"--input " + script("3 tap 0 1,1 @nan\n"), "got '@nan'"},
      {"--input " + script("3 tap 0 @-3\n"), "input line 1: expected FRAME tap POINTER TARGET"},
      // Say what is wrong: a type that cannot be touched, a folder for a script.
      {"--input " + script("3 tap 0 Atras\n"), "input line 1: Atras has no shape to touch"},
      {"--input " + dir.string(), "it is a folder"},
      // A huge word is cut short in the message.
      {"--input " + script("1 tap 0 " + std::string(10000000, 'W') + "\n"),
       "unknown entity type 'WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW...'"},
      {"--" + std::string(100000, 'x'),
       "unknown option '--xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.substr(0, 200));
    const ProcessResult r = run(base() + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 300);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out.substr(0, 300);
    EXPECT_LT(r.out.size(), 200u);
  }
}

TEST_F(CommandLine, AScreenshotIsTheAskedFrameOrAnExitWithTwo) {
  const auto png = dir / "shot.png";
  ProcessResult r = run(base() + "--screenshot " + png.string() + " --at-frame 5");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(std::filesystem::exists(png));
  std::filesystem::remove(png);
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      // The run stops before the frame: by --until, --frames, or the game ending itself.
      {"--start-song 3 --until room3 --at-frame 50",
       "the run stopped at frame 1, before --at-frame 50"},
      {"--frames 3 --at-frame 50", "the run stopped at frame 3, before --at-frame 50"},
      {"--input " + script("2 key back\n") + " --at-frame 50",
       "the run stopped at frame 2, before --at-frame 50"},
      // The first frame of a song started from the command line only changes screens.
      {"--start-song 3 --at-frame 1", "nothing had been drawn by frame 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    r = run(base() + "--screenshot " + png.string() + " " + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_FALSE(std::filesystem::exists(png));
  }
  // At a display's rate, the picture a refresh after a frame of play differs from the frame's own
  // (what moves has moved on); at one, nothing moves on the title screen: the frame's own.
  const auto picture = [&](const std::string& args) {
    std::filesystem::remove(png);
    const ProcessResult p = run(base() + "--screenshot " + png.string() + " " + args);
    EXPECT_EQ(p.status, 0) << args << ": " << p.out;
    std::ifstream in(png, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string play = "--start-song 6 --autoplay --at-frame 300";
  const std::string own = picture(play), also = picture(play + " --display-hz 60");
  const std::string between = picture(play + " --display-hz 60 --at-refresh 1");
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(own, also);
  EXPECT_NE(between, own);
  EXPECT_EQ(picture("--at-frame 5 --display-hz 60 --at-refresh 1"), picture("--at-frame 5"));
  std::filesystem::remove(png);
  // A file that cannot be written.
  r = run(base() + "--screenshot " + (dir / "no-such-folder" / "shot.png").string() +
          " --at-frame 3");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(CommandLine, ATapReleasesWhereItPressedEvenWhenItsTargetIsGone) {
  // Miniatura2 starts its song on the press; the release lands where the press did, on the play
  // screen, which has no thumbnail.
  std::filesystem::create_directories(dir / "save");
  std::ofstream(dir / "save" / "Canciones.ini") << "[tutorial]\nhecho=1\n";
  const ProcessResult r = run(base() + "--frames 10 --report - --input " +
                              script("1 tap 0 btn_play\n5 tap 0 Miniatura2\n"));
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 300);
  EXPECT_NE(r.out.find("\"screen\":\"room3\""), std::string::npos);
  EXPECT_NE(r.out.find("\"Cancion\":2"), std::string::npos);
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

// Events of a trace with the given name.
std::vector<test::JsonValue> trace_events(const std::string& trace, std::string_view name) {
  std::vector<test::JsonValue> out;
  size_t start = 0;
  while (start < trace.size()) {
    const size_t end = std::min(trace.find('\n', start), trace.size());
    bool ok = false;
    test::JsonValue v = test::parse_json(trace.substr(start, end - start), &ok);
    if (ok && v["event"].str == name) out.push_back(v);
    start = end + 1;
  }
  return out;
}

TEST_F(CommandLine, ALongFrameIntoTheLastTwentyUnitsStillLetsATapEndTheTutorialHalt) {
  // The tutorial started on frame 1 creates its halting note at y = -t x velocidad; every later
  // frame moves it velocidad x the frame factor. Frames of the default length bring it to just
  // short of the buttons, then one long frame (a phone waking up) carries it into the last 20
  // units of its passage over the lane-1 button, where the window test fails.
  const SongRow& row = *find_song(100);
  const double t = 55;  // the halting note's chart time
  const int64_t nominal = 33333;
  const double per_us = row.velocidad * row.desired_fps / 1e6;
  std::string frames = std::to_string(nominal);  // frame 1: the play screen is entered
  double y = -t * row.velocidad;
  int frame = 1;
  while (y + 2 * nominal * per_us < play::kWindowStart - 20) {  // the next frame keeps it clear
    frames += ',';
    frames += std::to_string(nominal);
    ++frame;
    y += nominal * per_us;
  }
  const int long_frame = frame + 1;
  const auto long_us = static_cast<int64_t>((play::kWindowEnd + 8 - y) / per_us);
  ASSERT_GE(long_us, 500000);
  ASSERT_LE(long_us, 700000);
  const double landed = y + static_cast<double>(long_us) * per_us;
  ASSERT_GE(landed, play::kWindowEnd);
  ASSERT_LT(landed, play::kWindowEnd + play::kWindowShift);
  frames += ',';
  frames += std::to_string(long_us);
  frames += ',';
  frames += std::to_string(nominal);

  const int tap = long_frame + 15;
  const ProcessResult r = run(base() + "--start-song 100 --frame-us " + frames + " --frames " +
                              std::to_string(tap + 5) + " --trace - --input " +
                              script(std::to_string(tap) + " tap 0 Cilindro\n"));
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 300);
  // The halt began in the long frame, and the tap ends it: the note is hit, play resumes.
  const auto pauses = trace_events(r.out, "audio.pause");
  ASSERT_FALSE(pauses.empty());
  EXPECT_EQ(pauses.front()["frame"].num, long_frame);
  const auto hits = trace_events(r.out, "hit");
  ASSERT_EQ(hits.size(), 1u) << "the halted note could not be hit";
  EXPECT_EQ(hits[0]["frame"].num, tap);
  EXPECT_EQ(hits[0]["note"].str, "NotaTutorial");
  const auto resumed = trace_events(r.out, "audio.resume_all");
  ASSERT_EQ(resumed.size(), 1u);
  EXPECT_EQ(resumed[0]["frame"].num, tap);

  // The bot, too, ends such a halt.
  const ProcessResult bot = run(base() + "--start-song 100 --autoplay --frame-us " + frames +
                                " --frames " + std::to_string(tap + 5) + " --trace -");
  ASSERT_EQ(bot.status, 0) << bot.out.substr(0, 300);
  const auto bot_hits = trace_events(bot.out, "hit");
  ASSERT_FALSE(bot_hits.empty());
  EXPECT_EQ(bot_hits[0]["note"].str, "NotaTutorial");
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

namespace tf {
namespace {

TEST_F(CommandLine, TheReportsPlayAndTheTracesHitsAndMissesCarryTheScore) {
  // Song 12 (95 notes) by the bot: every note Perfect in one combo, the highest score; untapped:
  // every note a miss, nothing scored.
  struct Case {
    const char* args;
    double score, combo, multiplier, misses, perfect, stars;
  };
  const Case cases[] = {
      {"--autoplay", 6000 + 65 * 400, 95, 4, 0, 95, 5},
      {"", 0, 0, 1, 95, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProcessResult r =
        run(base() + "--start-song 12 " + c.args + " --until RoomResumen --trace - --report " +
            (dir / "report.json").string());
    EXPECT_EQ(r.status, 0);
    std::ifstream in(dir / "report.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = false;
    const test::JsonValue report = test::parse_json(text, &ok);
    ASSERT_TRUE(ok);
    const test::JsonValue& play = report["play"];
    EXPECT_EQ(play["score"].num, c.score);
    EXPECT_EQ(play["combo"].num, c.combo);
    EXPECT_EQ(play["max_combo"].num, c.combo);
    EXPECT_EQ(play["multiplier"].num, c.multiplier);
    EXPECT_EQ(play["misses"].num, c.misses);
    EXPECT_EQ(play["stars"].num, c.stars);
    const test::JsonValue& grades = play["grades"];
    EXPECT_EQ(grades.keys, (std::vector<std::string>{"Perfect", "Great", "Good"}));
    EXPECT_EQ(grades["Perfect"].num, c.perfect);
    const auto hits = trace_events(r.out, "hit");
    EXPECT_EQ(hits.size(), c.perfect);
    for (const test::JsonValue& h : hits) {
      EXPECT_EQ(h["grade"].str, "Perfect");
      // The bot taps in the frame nearest the arrival: within half a step (10 units, 33 ms).
      EXPECT_LE(std::abs(h["offset_ms"].num), 1000.0 / 30 / 2 + 1e-6);
    }
    EXPECT_EQ(trace_events(r.out, "miss").size(), c.misses);
  }
}

}  // namespace
}  // namespace tf
