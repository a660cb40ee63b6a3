// End to end through the real trifret binary, headless: whole songs played by scripted keys and
// pad buttons instead of touches, a pause in the middle of one, and the script's key and pad lines
// with their errors. The bot's run of a song says when each note can be hit; the same presses by
// keys or pad must hit the same notes in the same frames, chords included.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/sounds.hpp"
#include "platform/common/ogg_length.hpp"
#include "songs/catalogue.hpp"
#include "tests/e2e/json_reader.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// Runs the game as a child process with a written input script, then compares what its report,
// trace and error output say. The fixture's run() turns one script into an Outcome, and events(),
// hits() and chords() reduce that Outcome's trace to comparable facts. For the device test, a bot
// run comes first: presses() rewrites its hits as a key or pad script, which is played without the
// bot and must give the same hits. The pause test compares two bot runs, and the last test needs
// just the exit status and the error text.
const fs::path kBinary = fs::path(TRIFRET_BINARY_DIR) / "trifret";
const fs::path kAssets = TRIFRET_ASSETS_DIR;
constexpr int kSong = 6;  // the longest chart, with the most chords

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts out as a failed run: status stays -1 unless the command exits normally, and a report that
// was not read is a null value whose numbers read as 0. Check status before the other fields.
struct Outcome {
  int status = -1;
  std::string err;
  JsonValue report;
  std::vector<JsonValue> trace;
};

class KeysEndToEnd : public ::testing::Test {
 protected:
  // Skips instead of failing when the binary or a recording is absent. Both of the song's
  // recordings are checked, and a length of zero or less counts as having none.
  void SetUp() override {
    if (!fs::exists(kBinary)) GTEST_SKIP() << "no trifret binary at " << kBinary;
    const SongRow& row = *find_song(kSong);
    for (int slot : {row.pista, row.guitarras}) {
      if (ogg_vorbis_length_us(kAssets / sound_file(slot)) <= 0)
        GTEST_SKIP() << "no recording " << sound_file(slot) << " in " << kAssets;
    }
  }
  void TearDown() override {
    // The error_code overload reports a failed removal through ec instead of throwing, so cleanup
    // cannot fail a test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The tag names the script, the outputs and the save folder. Runs with the same tag share them,
  // so runs whose reports, traces or progress are compared need different tags.
  Outcome run(const std::string& tag, const std::string& script, const std::string& extra) {
    const fs::path input = dir / (tag + ".txt"), report = dir / (tag + ".json"),
                   trace = dir / (tag + ".jsonl"), err = dir / (tag + ".err");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the command reads it.
    std::ofstream(input) << script;
    std::ostringstream cmd;
    // The quotes matter even when the folders have plain names, since a tag such as "home-row
    // keys" puts a space in the file names.
    cmd << "'" << kBinary.string() << "' --headless --assets '" << kAssets.string()
        << "' --save-dir '" << (dir / (tag + "-save")).string() << "' --input '" << input.string()
        << "' --report '" << report.string() << "' --trace '" << trace.string() << "' " << extra
        << " 2>'" << err.string() << "'";
    Outcome r;
    const int raw = std::system(cmd.str().c_str());
    // std::system gives a wait status, not an exit code: on Linux an exit with 2 arrives as 512
    // and must be unpacked.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = slurp(err);
    bool ok = false;
    if (r.status == 0) r.report = parse_json(slurp(report), &ok);
    std::istringstream lines(slurp(trace));
    for (std::string line; std::getline(lines, line);) r.trace.push_back(parse_json(line, &ok));
    return r;
  }

  fs::path dir = temp_dir("keys-e2e");
};

// The pointers look into r.trace, so the Outcome must outlive the result; do not pass a temporary
// one and keep what comes back. Trace order is kept.
std::vector<const JsonValue*> events(const Outcome& r, std::string_view name) {
  std::vector<const JsonValue*> out;
  for (const JsonValue& e : r.trace) {
    if (e["event"].str == name) out.push_back(&e);
  }
  return out;
}

// Every hit as (frame, lane, the note's y): what a play did, note by note.
std::vector<std::string> hits(const Outcome& r) {
  // Text makes a mismatch readable in the test output. The stream's default precision applies, so
  // y is compared to six significant digits.
  std::vector<std::string> out;
  for (const JsonValue* e : events(r, "hit")) {
    std::ostringstream s;
    s << (*e)["frame"].num << " " << (*e)["lane"].num << " " << (*e)["y"].num;
    out.push_back(s.str());
  }
  return out;
}

// Frames in which notes of two or three lanes were hit together.
int chords(const Outcome& r) {
  // A set per frame counts different lanes, not hits: lanes 1 and 3 in frame 40 and lane 2 in
  // frame 41 make one chord, and two hits in one lane make none.
  std::map<double, std::set<double>> lanes;
  for (const JsonValue* e : events(r, "hit")) lanes[(*e)["frame"].num].insert((*e)["lane"].num);
  int n = 0;
  for (const auto& [frame, l] : lanes) n += l.size() >= 2;
  return n;
}

// The bot's presses, made by keys or pad buttons: down in the frame of the hit, up in the next.
std::string presses(const Outcome& bot, const char* device, const char* const names[3]) {
  // The map puts the frames in ascending order and gathers each chord. Lanes count from 1. With
  // the home-row names, lanes 1 and 3 hit in frame 50 become F and H down at 50, then F and H up
  // at 51.
  std::map<double, std::set<int>> down;
  for (const JsonValue* e : events(bot, "hit"))
    down[(*e)["frame"].num].insert(static_cast<int>((*e)["lane"].num));
  std::ostringstream s;
  for (const auto& [frame, lanes] : down) {
    // A whole frame's presses come before its releases, so a chord goes down together. If frame 51
    // has hits too, its presses follow the releases written for 51, which lets the same lane be
    // pressed again.
    for (int lane : lanes) s << frame << " " << device << " down " << names[lane - 1] << "\n";
    for (int lane : lanes) s << frame + 1 << " " << device << " up " << names[lane - 1] << "\n";
  }
  return s.str();
}

TEST_F(KeysEndToEnd, AWholeSongByKeysOrByPadHitsWhatTouchesHitChordsIncluded) {
  const std::string song = "--start-song " + std::to_string(kSong) + " --until RoomResumen";
  const Outcome bot = run("bot", "", song + " --autoplay");
  ASSERT_EQ(bot.status, 0) << bot.err;
  const std::vector<std::string> want = hits(bot);
  // Guards the comparison below: with few chords in the song, equal hits would say little about
  // pressing several lanes at once.
  ASSERT_GT(chords(bot), 100);

  // Each table is in lane order, as presses() takes the name at lane - 1.
  static const char* const kKeys[] = {"F", "G", "H"};
  static const char* const kArrows[] = {"Left", "Down", "Right"};
  static const char* const kPad[] = {"x", "a", "b"};
  static const char* const kFrets[] = {"b0", "b1", "b2"};
  const struct {
    const char* name;
    const char* device;
    const char* const* names;
  } cases[] = {{"home-row keys", "key", kKeys},
               {"arrow keys", "key", kArrows},
               {"pad buttons", "pad", kPad},
               {"guitar frets", "pad", kFrets}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No --autoplay here, so the hits must come from the scripted presses.
    const Outcome r = run(c.name, presses(bot, c.device, c.names), song);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hits(r), want);
    EXPECT_EQ(chords(r), chords(bot));
    EXPECT_EQ(r.report["globals"]["ContadorAciertos"].num,
              bot.report["globals"]["ContadorAciertos"].num);
    EXPECT_TRUE(events(r, "shake").empty());
    std::cout << "[ figures  ] " << c.name << ": " << chords(r) << " of " << chords(bot)
              << " chords, " << want.size() << " hits\n";
  }
}

TEST_F(KeysEndToEnd, APauseInTheMiddleOfASongLosesNoNoteAndStopsBothRecordingsInOneFrame) {
  const std::string song = "--start-song " + std::to_string(kSong) + " --until RoomResumen";
  const Outcome plain = run("plain", "", song + " --autoplay");
  // P pauses at frame 900 and start asks to go on at 960. The bot plays both runs, so a difference
  // in hits comes from the pause.
  const Outcome paused =
      run("paused", "900 key down P\n901 key up P\n960 pad down start\n", song + " --autoplay");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(paused.status, 0) << paused.err;
  EXPECT_EQ(paused.report["globals"]["ContadorAciertos"].num,
            plain.report["globals"]["ContadorAciertos"].num);
  const auto pauses = events(paused, "audio.pause");
  // One pause for each recording; the count must be asserted before the two are indexed.
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ((*pauses[0])["frame"].num, 900);
  EXPECT_EQ((*pauses[1])["frame"].num, 900);
  const auto resumes = events(paused, "audio.resume_all");
  ASSERT_EQ(resumes.size(), 1u);
  ASSERT_EQ(events(paused, "resume").size(), 1u);
  // Read from the trace because the count-in puts the return to play later than frame 960. Were it
  // frame 1050, the paused run would have to be 150 frames longer.
  const double resumed = (*resumes[0])["frame"].num;
  EXPECT_EQ((*events(paused, "resume")[0])["frame"].num, resumed);
  // The play is longer by the frames it stood still, and by nothing else.
  EXPECT_EQ(paused.report["frames"].num - plain.report["frames"].num, resumed - 900);
  std::cout << "[ figures  ] paused at frame 900, count-in from 960, resumed at frame " << resumed
            << "\n";
}

TEST_F(KeysEndToEnd, KeyAndPadLinesOfTheScriptAndTheirErrors) {
  const struct {
    const char* script;
    const char* message;  // nullptr: a good script
  } cases[] = {
      {"3 key down Left Shift\n4 key up left shift\n5 pad down dpup\n6 pad up B12\n", nullptr},
      {"3 key down Lefty\n", "input line 1: unknown key 'Lefty'"},
      {"3 key down Left Shoe\n", "input line 1: unknown key 'Left Shoe'"},
      {"\n3 pad down trigger\n", "input line 2: unknown pad button 'trigger'"},
      {"3 pad front a\n", "input line 1: expected 'pad down BUTTON' or 'pad up BUTTON'"},
      {"3 key down\n", "input line 1: expected 'key back', 'key down NAME' or 'key up NAME'"},
      {"3 key down Escape\n", "input line 1: unknown key 'Escape'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Eight frames outlast the good script, whose last line is for frame 6.
    const Outcome r = run("script", c.script, "--frames 8");
    if (!c.message) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Exactly one newline means the message is the whole error output, with no second complaint
    // after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace tf::test
