// End to end through the real trifret binary: a headless play leaves its replay in the save
// folder, --replay runs it again to the same trace and says it holds; a changed one does not
// (exit 3), and a file that is no replay is one line on standard error (exit 2).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/sounds.hpp"
#include "platform/common/ogg_length.hpp"
#include "replay/replay.hpp"
#include "songs/catalogue.hpp"
#include "tests/e2e/json_reader.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

const fs::path kBinary = fs::path(TRIFRET_BINARY_DIR) / "trifret";
const fs::path kAssets = TRIFRET_ASSETS_DIR;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

struct Ran {
  int status = -1;
  std::string out, err;
};

class ReplayEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBinary)) GTEST_SKIP() << "no trifret binary at " << kBinary;
    const SongRow& row = *find_song(12);
    for (int slot : {row.pista, row.guitarras}) {
      if (ogg_vorbis_length_us(kAssets / sound_file(slot)) <= 0)
        GTEST_SKIP() << "no recording " << sound_file(slot) << " in " << kAssets;
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  Ran run(const std::string& args) {
    const fs::path out = dir / "out", err = dir / "err";
    const std::string cmd = "'" + kBinary.string() + "' --assets '" + kAssets.string() +
                            "' --save-dir '" + (dir / "save").string() + "' " + args + " >'" +
                            out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }
  fs::path dir = temp_dir("replay-e2e");
};

// A play's part of a trace, without the progress file's lines (the machine's, not the play's).
std::vector<std::string> play_part(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : trace) {
    if (l.find("\"event\":\"ini.") != std::string::npos) continue;
    const bool screen = l.find("\"event\":\"screen\"") != std::string::npos;
    if (screen && in) {
      out.push_back(l);
      break;
    }
    if (in) out.push_back(l);
    in = in || (screen && l.find("\"to\":\"room3\"") != std::string::npos);
  }
  return out;
}

TEST_F(ReplayEndToEnd, APlaysReplayRunsAgainToItsTraceAndHolds) {
  // Song 12 with the bot's taps, each at its own time before its frame, and a pause.
  std::ofstream(dir / "input.txt") << "300 key down P\n330 key down P\n";
  const Ran play = run("--headless --start-song 12 --autoplay --until RoomResumen --input '" +
                       (dir / "input.txt").string() + "' --trace '" +
                       (dir / "play.jsonl").string() + "' --frame-us 33000,34100,33400,32900");
  ASSERT_EQ(play.status, 0) << play.err;
  const fs::path file = dir / "save" / "replays" / "play-000001.trp";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(dir / "save" / "replays" / "best-12.trp"));
  EXPECT_LT(fs::file_size(file), 8000u);

  const Ran again =
      run("--replay '" + file.string() + "' --trace '" + (dir / "again.jsonl").string() + "'");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  ASSERT_EQ(lines(again.out).size(), 1u) << again.out;
  bool ok = false;
  const JsonValue v = parse_json(again.out, &ok);
  ASSERT_TRUE(ok) << again.out;
  EXPECT_TRUE(v["verified"].b);
  EXPECT_EQ(v["song"].num, 12);
  EXPECT_GT(v["result"]["hits"].num, 50);
  EXPECT_EQ(v["result"]["hits"].num, v["resimulated"]["hits"].num);
  const std::vector<std::string> played = play_part(lines(slurp(dir / "play.jsonl")));
  ASSERT_GT(played.size(), 100u);
  EXPECT_EQ(play_part(lines(slurp(dir / "again.jsonl"))), played);

  // The same play with its hits written up by one: found out, exit 3.
  DecodedReplay d = decode_replay(slurp(file));
  ASSERT_TRUE(d.replay) << d.why;
  for (auto& [name, value] : d.replay->result)
    if (name == "hits") value += 1;
  std::ofstream(dir / "more.trp", std::ios::binary) << encode_replay(*d.replay);
  const Ran more = run("--replay '" + (dir / "more.trp").string() + "'");
  EXPECT_EQ(more.status, 3) << more.err;
  const JsonValue m = parse_json(more.out, &ok);
  EXPECT_FALSE(m["verified"].b);
  EXPECT_EQ(m["difference"]["what"].str, "result.hits");

  // Watched headless it plays through, and leaves nothing behind in the save folder.
  const Ran watched = run("--headless --watch '" + file.string() + "' --frames 4000");
  EXPECT_EQ(watched.status, 0) << watched.err;
  EXPECT_FALSE(fs::exists(dir / "save" / "replays" / "play-000002.trp"));
}

TEST_F(ReplayEndToEnd, AFileThatIsNoReplayIsOneLineAndExit2) {
  const std::string good_header = "trifret-replay 1\nbuild=0123456789abcdef\n";
  fs::create_directories(dir / "folder.trp");
  std::ofstream(dir / "empty.trp");
  std::ofstream(dir / "text.trp") << "hello\n";
  std::ofstream(dir / "cut.trp") << good_header;
  std::ofstream(dir / "big.trp") << std::string(kMaxReplayBytes + 1, 'x');
  for (const char* name :
       {"folder.trp", "empty.trp", "text.trp", "cut.trp", "big.trp", "none.trp"}) {
    const Ran r = run("--replay '" + (dir / name).string() + "'");
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(lines(r.err).size(), 1u) << name << ": " << r.err;
    EXPECT_EQ(r.err.rfind("trifret: '", 0), 0u) << name << ": " << r.err;
  }
  // A replay brings its own song and input.
  const Ran both = run("--replay x.trp --start-song 3");
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(lines(both.err).size(), 1u);
}

}  // namespace
}  // namespace tf::test
