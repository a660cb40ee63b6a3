// Sustains through the trifret binary: an input script's down and up hold a sustain to its end
// or let it go early, and the trace and the report say what was held.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/json_reader.hpp"
#include "tests/songs/song_fixtures.hpp"
#include "tests/support/run_process.hpp"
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

TEST(SustainsE2e, AnInputScriptsDownAndUpHoldASustain) {
  const fs::path dir = temp_dir("sustains-e2e");
  // Two sustains of two beats on one fret (lane 2), at 2 s and 4 s: 120 beats a minute, and a
  // play at 30 frames a second that starts on frame 1, so they reach the hit line about frames 61
  // and 121.
  const fs::path song = dir / "song";
  fs::create_directories(song);
  write_text(song / "notes.chart",
             "[Song]\n{\n  Resolution = 192\n}\n[ExpertSingle]\n{\n  768 = N 2 384\n"
             "  1536 = N 2 384\n}\n");
  write_text(song / "song.ini", "[song]\nname = Held\n");
  write_stand_in_ogg(song / "song.ogg", 7);
  write_stand_in_ogg(song / "guitar.ogg", 7);
  // The first held past its end, the second let go ten frames after its hit.
  write_text(dir / "input.txt",
             "60 down 0 Cilindro2\n100 up 0 Cilindro2\n121 down 0 Cilindro2\n131 up 0 Cilindro2\n");
  const ProcessOutput r = run_process(
      std::string(TRIFRET_BINARY_DIR) + "/trifret --headless --save-dir '" +
      (dir / "save").string() + "' --start-song '" + song.string() + "' --input '" +
      (dir / "input.txt").string() + "' --frames 200 --trace '" + (dir / "trace.jsonl").string() +
      "' --report '" + (dir / "report.json").string() + "' 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;

  std::vector<JsonValue> ends;
  std::istringstream trace(slurp(dir / "trace.jsonl"));
  for (std::string line; std::getline(trace, line);) {
    bool ok = false;
    if (line.find("\"event\":\"sustain\"") != std::string::npos)
      ends.push_back(parse_json(line, &ok));
  }
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(ends[0]["to_the_end"].b);
  EXPECT_DOUBLE_EQ(ends[0]["beats"].num, 2);
  EXPECT_FALSE(ends[1]["to_the_end"].b);
  // Ten frames of 24 units, a beat being 360: about two thirds of a beat held.
  EXPECT_GT(ends[1]["beats"].num, 0.4);
  EXPECT_LT(ends[1]["beats"].num, 0.8);
  EXPECT_EQ(ends[1]["frame"].num, 131);

  bool ok = false;
  const JsonValue report = parse_json(slurp(dir / "report.json"), &ok);
  ASSERT_TRUE(ok);
  const JsonValue& s = report["sustains"];
  EXPECT_EQ(s["count"].num, 2);
  EXPECT_DOUBLE_EQ(s["beats"].num, 4);
  EXPECT_EQ(s["heads_hit"].num, 2);
  EXPECT_EQ(s["held_to_end"].num, 1);
  EXPECT_NEAR(s["beats_held"].num, 2 + ends[1]["beats"].num, 1e-9);
  // Both heads and the beats held scored, at 1x: the sustains' points are the score's.
  const JsonValue& play = report["play"];
  EXPECT_EQ(s["points"].num, std::floor(s["beats_held"].num * 25));
  EXPECT_EQ(play["score"].num, 100 * play["grades"]["Perfect"].num +
                                   70 * play["grades"]["Great"].num +
                                   40 * play["grades"]["Good"].num + s["points"].num);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tf::test
