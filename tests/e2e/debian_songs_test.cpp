// The real songs of Debian's fretsonfire-songs-sectoid and fretsonfire-songs-muldjord packages,
// through the trifret binary: each imports at every difficulty it has, the bot hits every folded
// note, every note arrives at its time in the MIDI file (as an independent MIDI library reads it)
// to within 1 ms, and the play's best lands in the progress file under the song's section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/json_reader.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

const fs::path kBinary = fs::path(TRIFRET_BINARY_DIR) / "trifret";
const fs::path kSongs = "/usr/share/games/fretsonfire/data/songs";
// Debian's own Python, which has the packaged MIDI library (another python on PATH may not).
const fs::path kPython = "/usr/bin/python3";
const fs::path kMidiTimes = fs::path(TRIFRET_SOURCE_DIR) / "tests/e2e/midi_times.py";

std::string run(const std::string& cmd) {
  const ProcessOutput r = run_process(cmd);
  EXPECT_EQ(r.status, 0) << cmd;
  return r.out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string q(const fs::path& p) {
  return "'" + p.string() + "'";
}

class DebianSongs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBinary)) << "no trifret binary at " << kBinary;
    ASSERT_TRUE(fs::is_directory(kSongs / "sectoid") && fs::is_directory(kSongs / "muldjord"))
        << "the Debian packages fretsonfire-songs-sectoid and fretsonfire-songs-muldjord are "
           "missing: tools/install-deps.sh installs them";
    ASSERT_EQ(std::system((q(kPython) + " -c 'import mido' 2>/dev/null").c_str()), 0)
        << "python3-mido is missing: tools/install-deps.sh installs it";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string base() const {
    return q(kBinary) + " --headless --save-dir " + q(dir / "save") + " --songs " + q(kSongs);
  }
  fs::path dir = temp_dir("debian");
};

TEST_F(DebianSongs, EveryDifficultyImportsAndPlaysOnTime) {
  std::istringstream lines(run(base() + " --list-songs"));
  std::vector<JsonValue> songs;
  for (std::string line; std::getline(lines, line);) {
    bool ok = false;
    songs.push_back(parse_json(line, &ok));
    ASSERT_TRUE(ok) << line;
  }
  ASSERT_EQ(songs.size(), 8u);

  // What the packages hold: muldjord's four on every difficulty, sectoid's four with no easy
  // part and one of them with hard and expert alone.
  std::map<std::string, std::vector<std::string>> expected;
  for (const char* s : {"armygeddon", "chaos_god", "internal_degeneration", "mutilated_mime"})
    expected[s] = {"easy", "medium", "hard", "expert"};
  for (const char* s : {"Escape from chaosland", "Metal madness", "War of freedom"})
    expected[s] = {"medium", "hard", "expert"};
  expected["Feelings"] = {"hard", "expert"};

  int plays = 0;
  for (const JsonValue& song : songs) {
    const fs::path folder = song["folder"].str;
    const std::string id = song["id"].str;
    SCOPED_TRACE(folder.string());
    EXPECT_TRUE(song["playable"].b) << song["reason"].str;
    std::vector<std::string> has;
    for (const JsonValue& d : song["difficulties"].items) has.push_back(d.str);
    EXPECT_EQ(has, expected[folder.filename().string()]);

    bool ok = false;
    const JsonValue midi =
        parse_json(run(q(kPython) + " " + q(kMidiTimes) + " " + q(folder / "notes.mid")), &ok);
    ASSERT_TRUE(ok);
    for (const std::string& d : has) {
      SCOPED_TRACE(d);
      const fs::path trace = dir / "trace.jsonl", report = dir / "report.json";
      run(base() + " --start-song " + q(folder) + " --difficulty " + d +
          " --autoplay --until RoomResumen --trace " + q(trace) + " --report " + q(report));
      const JsonValue r = parse_json(slurp(report), &ok);
      ASSERT_TRUE(ok);
      const double notes = song["notes"][d].num;
      EXPECT_GT(notes, 0);
      EXPECT_EQ(r["globals"]["Notas"].num, notes);
      EXPECT_EQ(r["globals"]["ContadorAciertos"].num, notes);
      EXPECT_EQ(r["progress"][id + "." + d + "/aciertos"].num, notes);

      // Each note's arrival at the hit line against the MIDI file's note times.
      const double v = r["globals"]["velocidad"].num;
      std::vector<double> times;
      for (const JsonValue& t : midi[d].items) times.push_back(t.num);
      std::istringstream events(slurp(trace));
      int created = 0;
      double worst = 0;
      for (std::string line; std::getline(events, line);) {
        if (line.find("\"event\":\"create\"") == std::string::npos ||
            line.find("\"type\":\"Nota") == std::string::npos)
          continue;
        const JsonValue e = parse_json(line, &ok);
        const double arrival = (720 - e["y"].num) / (v * 30);
        auto it = std::lower_bound(times.begin(), times.end(), arrival);
        double nearest = 1e9;
        if (it != times.end()) nearest = std::fabs(*it - arrival);
        if (it != times.begin()) nearest = std::min(nearest, std::fabs(*(it - 1) - arrival));
        worst = std::max(worst, nearest);
        ++created;
      }
      EXPECT_EQ(created, notes);
      EXPECT_LT(worst, 0.001);
      if (std::getenv("TRIFRET_SHOW_TIMING"))
        std::printf("%s %s: %d notes, worst %.3g ms\n", folder.filename().c_str(), d.c_str(),
                    created, worst * 1000);
      ++plays;
    }
  }
  EXPECT_EQ(plays, 27);  // 4 x 4 + 3 x 3 + 2
}

}  // namespace
}  // namespace tf::test
