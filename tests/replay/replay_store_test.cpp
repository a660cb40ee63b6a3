// The save folder's replays/: the last plays and each song's best kept, the player's own files
// left alone, an unreadable best put aside rather than lost, every write whole.
#include "replay/replay_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/common/save_files.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Both ticks get their checks through checks_for(2), so a change to the number of ticks must
// change that argument too. With combo and score left at 0, plays of one song differ in hits
// alone.
Replay play_of(int song, double hits, double combo = 0, double score = 0) {
  Replay r;
  r.build = "0123456789abcdef";
  r.song = song;
  r.tick_us = {33333, 33333};
  r.checks.resize(checks_for(2));
  r.result = {{"hits", hits}, {"notes", 10}, {"score", score}, {"max_combo", combo}};
  return r;
}

struct ReplayStore : ::testing::Test {
  ReplayStore() : dir(test::temp_dir("replays")), files(dir) {}
  ~ReplayStore() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A missing folder gives an empty set, since the error_code form of the iterator starts at its
  // end instead of throwing.
  std::set<std::string> names() {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / kReplaysFolder, ec))
      out.insert(e.path().filename().string());
    return out;
  }
  // Reads any kept file, not only a best. One that cannot be read fails the test with its reason
  // and gives -1, which no real play has.
  double best_hits(const std::string& name) {
    std::string why;
    const auto r = read_kept_replay(files, name, &why);
    EXPECT_TRUE(r) << why;
    return r ? r->result_value("hits").value_or(-1) : -1;
  }
  std::vector<std::string> warnings;
  std::function<void(const std::string&)> warn = [this](const std::string& w) {
    warnings.push_back(w);
  };
  // Must stay declared before files, which is built from it: members are initialised in the order
  // they are declared.
  fs::path dir;
  SaveFolderFiles files;
};

TEST_F(ReplayStore, TheLastPlaysStayAndThePlayersOwnFilesAreLeftAlone) {
  fs::create_directories(dir / kReplaysFolder);
  // The unnamed stream closes at the end of the statement, so the text is on disk before the store
  // looks.
  std::ofstream(dir / kReplaysFolder / "mine.trp") << "my own";
  // It must not count in the numbering either: the first play kept below is still expected to be
  // number 1.
  std::ofstream(dir / kReplaysFolder / "play-7.trp") << "not a name of ours";
  // Three plays more than are kept, so numbers 1 to 3 must go. The songs run 2, 3, 1, and hits
  // rise with i, so each play beats its song's last best.
  for (int i = 1; i <= static_cast<int>(kKeptPlays) + 3; ++i) {
    const KeptReplay k = keep_replay(files, play_of(1 + i % 3, i), warn);
    EXPECT_EQ(k.file, play_file_name(static_cast<uint64_t>(i)));
  }
  std::set<std::string> expected = {"mine.trp", "play-7.trp", "best-1.trp", "best-2.trp",
                                    "best-3.trp"};
  for (uint64_t i = 4; i <= kKeptPlays + 3; ++i) expected.insert(play_file_name(i));
  EXPECT_EQ(names(), expected);
  EXPECT_TRUE(warnings.empty());
  // Each file is the play it names.
  EXPECT_EQ(best_hits(play_file_name(kKeptPlays + 3)), kKeptPlays + 3);
  EXPECT_EQ(best_hits("best-1.trp"), 21);  // plays 3, 6, ..., 21 were of song 1
}

TEST_F(ReplayStore, TheBestIsReplacedOnlyByABetterPlay) {
  struct Case {
    double hits, combo, score;
    bool best;
  };
  // Against a kept best of 5 hits, a combo of 3 and 400 points: a higher score, else more hits,
  // else as many with a longer combo.
  const std::vector<Case> cases = {{6, 0, 400, true}, {4, 9, 400, false}, {5, 3, 400, false},
                                   {5, 4, 400, true}, {4, 1, 401, true},  {9, 9, 399, false}};
  for (const Case& c : cases) {
    // Each case starts afresh, or a winner from the case before would be the best compared
    // against. keep_replay has to make the folder again.
    fs::remove_all(dir / kReplaysFolder);
    keep_replay(files, play_of(9, 5, 3, 400), warn);
    const KeptReplay k = keep_replay(files, play_of(9, c.hits, c.combo, c.score), warn);
    EXPECT_EQ(k.best, c.best) << c.hits << " hits, combo " << c.combo << ", score " << c.score;
    // For {4, 1, 401} the file must read 4 although the old best had 5 hits, as the score decides
    // first. For {5, 4, 400} it reads 5 either way, and only k.best tells.
    EXPECT_EQ(best_hits("best-9.trp"), c.best ? c.hits : 5) << c.hits << " hits";
  }
  // An imported song's best is kept per difficulty.
  Replay imported = play_of(0, 3);
  imported.song = 0;
  imported.song_id = "song-0123456789abcdef";
  imported.difficulty = "hard";
  keep_replay(files, imported, warn);
  EXPECT_TRUE(names().count("best-song-0123456789abcdef.hard.trp"));
}

TEST_F(ReplayStore, AnUnreadableBestIsPutAsideNotLost) {
  fs::create_directories(dir / kReplaysFolder);
  std::ofstream(dir / kReplaysFolder / "best-2.trp") << "trifret-replay 1\nsomething else";
  // One hit is enough here: with no readable best to beat, the new play takes the name.
  keep_replay(files, play_of(2, 1), warn);
  EXPECT_EQ(best_hits("best-2.trp"), 1);
  std::ifstream aside(dir / kReplaysFolder / "best-2.trp.unreadable");
  // The extra parentheses keep this from being parsed as the declaration of a function.
  std::string text((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "trifret-replay 1\nsomething else");
  // Asserted, not expected, because the next line indexes the first warning.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("best-2.trp.unreadable"), std::string::npos);
}

TEST_F(ReplayStore, WritesAreWholeAndWhatAKilledWriterLeftIsTidied) {
  fs::create_directories(dir / kReplaysFolder);
  // A killed writer's temporary file, and files the store never reads beyond its bound.
  std::ofstream(dir / kReplaysFolder / "play-000001.trp.4242-1.tmp") << "half";
  std::string why;
  ASSERT_TRUE(files.write(kReplaysFolder, "a.trp", "whole", &why)) << why;
  // One write has to clear the leftover and leave no temporary file of its own.
  EXPECT_EQ(names(), (std::set<std::string>{"a.trp"}));
  // The bound is inclusive: "whole" is 5 bytes, so 5 reads it and 4 is refused.
  EXPECT_EQ(*files.read(kReplaysFolder, "a.trp", 5, &why), "whole");
  EXPECT_FALSE(files.read(kReplaysFolder, "a.trp", 4, &why));
  EXPECT_NE(why.find("over 4 bytes"), std::string::npos);
  // Names that would leave the folder are refused.
  for (const char* bad : {"../x.trp", "", ".", "..", "a/b"}) {
    EXPECT_FALSE(files.write(kReplaysFolder, bad, "x", &why)) << bad;
    EXPECT_FALSE(files.read(kReplaysFolder, bad, 10, &why)) << bad;
  }
  EXPECT_FALSE(fs::exists(dir / "x.trp"));
  // A link in the folder is not followed.
  fs::create_symlink(dir / "elsewhere", dir / kReplaysFolder / "link.trp");
  // The target now exists and fits in 100 bytes, so the read can only fail because of the link.
  std::ofstream(dir / "elsewhere") << "secret";
  EXPECT_FALSE(files.read(kReplaysFolder, "link.trp", 100, &why));
  const auto listed = files.list(kReplaysFolder);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "link.trp"), 0);
}

TEST_F(ReplayStore, AFolderHeldByAnotherProgramFailsTheWriteInsteadOfWaitingForEver) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "no folder locks in the browser: the page is its files' only writer";
#endif
  fs::create_directories(dir / kReplaysFolder);
  // A flock lock belongs to the open file description, not to the process, so this descriptor can
  // stand for another program inside one test.
  const int fd = ::open((dir / kReplaysFolder).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::string why;
  EXPECT_FALSE(files.write(kReplaysFolder, "a.trp", "x", &why));
  EXPECT_NE(why.find("held by another program"), std::string::npos) << why;
  ::close(fd);
  // Closing the descriptor dropped the lock, so the same write now succeeds.
  EXPECT_TRUE(files.write(kReplaysFolder, "a.trp", "x", &why)) << why;
}

}  // namespace
}  // namespace tf
