// The INI-file store on disk: what a write keeps of a file, files too large to be ours, the litter
// of killed writers, and instances of the game sharing one save folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/common/ini_file.hpp"
#include "store/progress.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

class IniStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string text(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put(const std::string& name, const std::string& t) const {
    std::ofstream(dir / name, std::ios::binary) << t;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir = temp_dir("store");
};

TEST_F(IniStoreTest, AWriteKeepsEveryLineItDoesNotChange) {
  struct Write {
    const char* section;
    const char* key;
    double value;
  };
  const struct {
    const char* what;
    std::string before;
    std::vector<Write> writes;
    std::string after;
  } cases[] = {
      {"settings: the ads' text units and a comment survive a stored pixel ratio",
       "; my units\n[ads]\ninterstitial_unit = ca-app/1\nbanner_unit='b/2'\n",
       {{"web", "max_pixel_ratio", 3}},
       "; my units\n[ads]\ninterstitial_unit = ca-app/1\nbanner_unit='b/2'\n\n[web]\n"
       "max_pixel_ratio=3\n"},
      {"progress: hand-edited values, unknown keys and unreadable lines stay; the value changes "
       "in place",
       "[tutorial]\nhecho=yes\n[5]\nnot a line\n[7]\nnote = mine\naciertos = 5 \n",
       {{"7", "aciertos", 9}},
       "[tutorial]\nhecho=yes\n[5]\nnot a line\n[7]\nnote = mine\naciertos = 9\n"},
      {"a new key goes to the end of its section's block",
       "[7]\nnota=x\n\n[8]\naciertos=1\n",
       {{"7", "aciertos", 3}},
       "[7]\nnota=x\naciertos=3\n\n[8]\naciertos=1\n"},
      {"Windows line ends and a byte-order mark are kept and followed",
       "\xEF\xBB\xBF[7]\r\naciertos=1\r\n",
       {{"7", "aciertos", 2}, {"9", "aciertos", 4}},
       "\xEF\xBB\xBF[7]\r\naciertos=2\r\n\r\n[9]\r\naciertos=4\r\n"},
      {"a repeated key: the one that is read is the one written",
       "[7]\naciertos=1\naciertos=5\n",
       {{"7", "aciertos", 6}},
       "[7]\naciertos=1\naciertos=6\n"},
      {"binary garbage and a missing last line end",
       "\x01\x02 junk \xff\n[7]\naciertos=1",
       {{"7", "aciertos", 2}},
       "\x01\x02 junk \xff\n[7]\naciertos=2\n"},
      {"a section repeated later: the key goes to its last block",
       "[7]\na=1\n[8]\nb=2\n[7]\nc=3\n",
       {{"7", "aciertos", 4}},
       "[7]\na=1\n[8]\nb=2\n[7]\nc=3\naciertos=4\n"},
  };
  FileIniStore ini(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("f.ini", c.before);
    ini.open("f.ini");
    for (const Write& w : c.writes) ini.write_real(w.section, w.key, w.value);
    ini.close();
    EXPECT_EQ(text("f.ini"), c.after);
    for (const Write& w : c.writes) {
      ini.open("f.ini");
      EXPECT_EQ(ini.read_real(w.section, w.key, -1), w.value);
      ini.close();
    }
  }
}

TEST_F(IniStoreTest, ManyLinesReadInOnePass) {
  // Near the size limit: 50 000 sections of one key each, every one readable.
  std::string t;
  for (int i = 0; i < 50000; ++i)
    t += "[" + std::to_string(i) + "]\naciertos=" + std::to_string(i % 97) + "\n";
  ASSERT_LT(t.size(), kMaxIniBytes);
  put("Canciones.ini", t);
  FileIniStore ini(dir);
  ini.open("Canciones.ini");
  EXPECT_EQ(ini.read_real("0", "aciertos", -1), 0);
  EXPECT_EQ(ini.read_real("49999", "aciertos", -1), 49999 % 97);
  EXPECT_EQ(ini.read_real("50000", "aciertos", -1), -1);
  ini.close();
}

TEST_F(IniStoreTest, AFileIsReadOnceAndAgainWhenItChangesOnDisk) {
  put(kProgressFile, "[7]\naciertos=10\n");
  FileIniStore ini(dir), other(dir);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(read_best(ini, 7), 10);
  EXPECT_EQ(ini.file_reads(), 1u);
  // Every way the file can change under the store, each seen at the next open.
  // node's file system (the browser build's tests) stamps files to the millisecond and an edit
  // in place within one goes unseen there; in the browser the game is its files' only writer.
#ifdef __EMSCRIPTEN__
  constexpr bool kFineTimes = false;
#else
  constexpr bool kFineTimes = true;
#endif
  const struct {
    const char* what;
    std::function<void()> change;
    double reads;
    bool in_place = false;
  } cases[] = {
      {"another instance writes", [&] { record_best(other, 7, 20); }, 20},
      {"an edit in place of the same size",
       [&] {
         std::fstream f(dir / kProgressFile, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(14);
         f << "3";
       },
       23, true},
      {"the same edit with its modification time set back",
       [&] {
         struct stat st {};
         ::stat((dir / kProgressFile).c_str(), &st);
         {
           std::fstream f(dir / kProgressFile, std::ios::in | std::ios::out | std::ios::binary);
           f.seekp(14);
           f << "4";
         }
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, (dir / kProgressFile).c_str(), times, 0);
       },
       24, true},
      {"a new file renamed over it",
       [&] {
         put("new.ini", "[7]\naciertos=31\n");
         fs::rename(dir / "new.ini", dir / kProgressFile);
       },
       31},
      {"it is removed", [&] { fs::remove(dir / kProgressFile); }, 0},
      {"it comes back, longer", [&] { put(kProgressFile, "; hand\n[7]\naciertos=5\n"); }, 5},
  };
  for (const auto& c : cases) {
    if (c.in_place && !kFineTimes) continue;
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(read_best(ini, 7), c.reads);
  }
  // The store's own write is kept as written: no read of it follows.
  const uint64_t reads = ini.file_reads();
  record_best(ini, 7, 40);
  EXPECT_EQ(read_best(ini, 7), 40);
  // The write read the file as it was at that moment.
  if (kFineTimes) {
    EXPECT_EQ(ini.file_reads(), reads + 1);
  }
  EXPECT_EQ(text(kProgressFile), "; hand\n[7]\naciertos=40\n");
}

TEST_F(IniStoreTest, AFileOverOneMebibyteReadsAsEmptyAndIsKeptAside) {
  // A real best at the top, then padding: the file is not scanned at all.
  const std::string head = "[7]\naciertos=5\n";
  const struct {
    size_t size;
    double reads;
  } cases[] = {{kMaxIniBytes, 5}, {kMaxIniBytes + 1, 0}, {3 * kMaxIniBytes, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string big = head + std::string(c.size - head.size() - 1, ';') + "\n";
    ASSERT_EQ(big.size(), c.size);
    put(kProgressFile, big);
    FileIniStore ini(dir);
    EXPECT_EQ(read_best(ini, 7), c.reads);
    if (c.reads == 0) {
      // A write starts a new file and keeps the old one, whole, under another name.
      record_best(ini, 7, 3);
      EXPECT_EQ(text(kProgressFile), "[7]\naciertos=3\n");
      EXPECT_TRUE(text(std::string(kProgressFile) + ".too-large") == big);
      fs::remove(dir / (std::string(kProgressFile) + ".too-large"));
    }
  }
}

TEST_F(IniStoreTest, StartRemovesTheTemporaryFilesOfKilledWritersOnly) {
  const std::vector<std::string> litter = {"Canciones.ini.tmp", "Canciones.ini.4242-7.tmp",
                                           "settings.ini.1-1.tmp"};
  const std::vector<std::string> kept = {"Canciones.ini",         "Canciones.ini.bak",
                                         "Canciones.ini.x-1.tmp", "notes.tmp",
                                         "photo.ini.tmp.jpg",     "x.ini.1-2-3.tmp"};
  for (const auto& f : litter) put(f, "[7]\naciertos=1\n");
  for (const auto& f : kept) put(f, "[7]\naciertos=1\n");
  FileIniStore ini(dir);
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(files(), want);
}

TEST_F(IniStoreTest, AWriteLandsOnTheFileAsItIsAtClose) {
  // Two instances on one folder: b's whole bracket runs inside a's.
  FileIniStore a(dir), b(dir);
  a.open(kProgressFile);
  EXPECT_EQ(a.read_real("7", "aciertos", 0), 0);
  record_best(b, 5, 10);  // another song: kept
  record_best(b, 7, 50);  // the same song, higher: kept, a's lower best gives way
  a.write_max("7", "aciertos", 30);
  a.write_real("tutorial", "hecho", 1);
  a.close();
  EXPECT_EQ(read_best(a, 5), 10);
  EXPECT_EQ(read_best(a, 7), 50);
  EXPECT_EQ(read_tutorial_flag(a), 1);
  // A higher best from inside the bracket still wins.
  a.open(kProgressFile);
  record_best(b, 7, 60);
  a.write_max("7", "aciertos", 70);
  a.close();
  EXPECT_EQ(read_best(a, 7), 70);
}

#ifndef __EMSCRIPTEN__  // no processes, signals or resource limits under node

// A child process that keeps writing until it is killed, or for a number of rounds.
template <typename Body>
pid_t child(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    std::_Exit(0);
  }
  return pid;
}

int rounds(const char* env, int def) {
  const char* v = std::getenv(env);
  return v ? std::max(1, std::atoi(v)) : def;
}

TEST_F(IniStoreTest, KilledWritersNeverLeaveADamagedFileOrLitter) {
  // TRIFRET_KILL_ROUNDS=N runs more rounds.
  const int n = rounds("TRIFRET_KILL_ROUNDS", 150);
  std::mt19937 rng(7);
  double last = 0;
  int damaged = 0, lowered = 0, litter = 0;
  for (int r = 0; r < n; ++r) {
    const pid_t pid = child([&] {
      FileIniStore ini(dir);
      for (double k = last + 1;; ++k) record_best(ini, 7, k);
    });
    std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 4000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string t = text(kProgressFile);
    const IniText parsed = IniText::parse(t);
    const std::string* v = parsed.find("7", "aciertos");
    if (!t.empty() && (!v || parsed.not_understood() > 0)) ++damaged;
    const double now = v ? std::atof(v->c_str()) : 0;
    if (now < last) ++lowered;
    last = std::max(last, now);
    FileIniStore start(dir);  // what the next start of the game does
    for (const std::string& f : files()) litter += f != kProgressFile;
  }
  EXPECT_EQ(damaged, 0);
  EXPECT_EQ(lowered, 0);
  EXPECT_EQ(litter, 0);
  EXPECT_GT(last, 0);  // the children did get writes through
}

// Soaks: processes left to race each other. Whether they interleave is up to the scheduler, so
// what they find is a matter of luck; the rules they exercise are pinned by the tests here
// (AWriteLandsOnTheFileAsItIsAtClose, AHeldFolderPutsWritesOffAndLosesNone). They run as their
// own ctest entries, labelled "soak".
class IniStoreSoak : public IniStoreTest {};

TEST_F(IniStoreSoak, ConcurrentInstancesLoseNoBest) {
  // Three instances on one folder, each raising its own song's best and a shared one.
  const int n = rounds("TRIFRET_CONCURRENT_ROUNDS", 150);
  std::vector<pid_t> pids;
  for (int i = 0; i < 3; ++i) {
    pids.push_back(child([&, i] {
      FileIniStore ini(dir);
      for (int k = 1; k <= n; ++k) {
        record_best(ini, i + 1, k);
        record_best(ini, 9, k * 3 + i);
      }
    }));
  }
  for (pid_t p : pids) ::waitpid(p, nullptr, 0);
  FileIniStore ini(dir);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_best(ini, i + 1), n) << "song " << i + 1;
  EXPECT_EQ(read_best(ini, 9), n * 3 + 2);
  EXPECT_EQ(files(), std::vector<std::string>{kProgressFile});
}

TEST_F(IniStoreTest, AFailedWriteLeavesTheOldFileWholeAndSaysSo) {
  FileIniStore ini(dir);
  record_best(ini, 2, 50);
  const std::string before = text(kProgressFile);
  // Files may not grow past 4 bytes: the temporary file cannot be written, even as root.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // Standard error into a pipe, which the limit does not cover.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::fflush(stderr);
  const int saved_stderr = ::dup(2);
  ::dup2(pipe_fds[1], 2);
  record_best(ini, 2, 60);
  const SaveOutcome failed = ini.last_save();
  record_best(ini, 2, 61);
  std::fflush(stderr);
  ::dup2(saved_stderr, 2);
  ::close(saved_stderr);
  ::close(pipe_fds[1]);
  std::string said;
  char buf[512];
  for (ssize_t got; (got = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) said.append(buf, got);
  ::close(pipe_fds[0]);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(text(kProgressFile), before);
  EXPECT_EQ(files(), std::vector<std::string>{kProgressFile});  // no temporary file left
  // One line, naming the file, for both failures.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("cannot write"), std::string::npos) << said;
  EXPECT_NE(said.find(kProgressFile), std::string::npos) << said;
  EXPECT_EQ(failed, SaveOutcome::kFailed);
  record_best(ini, 2, 60);
  EXPECT_EQ(ini.last_save(), SaveOutcome::kSaved);
  EXPECT_EQ(read_best(ini, 2), 60);
}

// The save folder held by another program, as `flock` on the folder does.
class FolderHold {
 public:
  explicit FolderHold(const fs::path& d) : fd_(::open(d.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~FolderHold() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST_F(IniStoreTest, AHeldFolderPutsWritesOffAndLosesNone) {
  put(kProgressFile, "; mine\n[7]\naciertos=10\n");
  const std::string before = text(kProgressFile);
  // Where the held folder is let go of: at the next access, at the next write, at exit, or never.
  enum class Freed { kBeforeARead, kBeforeAWrite, kBeforeExit, kNever };
  for (Freed freed :
       {Freed::kBeforeARead, Freed::kBeforeAWrite, Freed::kBeforeExit, Freed::kNever}) {
    SCOPED_TRACE(static_cast<int>(freed));
    put(kProgressFile, before);
    ::testing::internal::CaptureStderr();
    {
      auto hold = std::make_unique<FolderHold>(dir);
      FileIniStore ini(dir);
      ini.set_lock_waits(std::chrono::milliseconds(20), std::chrono::milliseconds(50));
      const auto start = std::chrono::steady_clock::now();
      EXPECT_TRUE(record_best(ini, 7, 12));
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
      EXPECT_EQ(ini.last_save(), SaveOutcome::kLater);
      EXPECT_EQ(text(kProgressFile), before);  // nothing written yet
      EXPECT_EQ(read_best(ini, 7), 12);        // but the game sees it
      EXPECT_FALSE(record_best(ini, 7, 11));
      if (freed == Freed::kBeforeARead) {
        hold->release();
        EXPECT_EQ(read_best(ini, 7), 12);
        EXPECT_EQ(text(kProgressFile), "; mine\n[7]\naciertos=12\n");
      }
      if (freed == Freed::kBeforeAWrite) hold->release();
      EXPECT_TRUE(record_best(ini, 5, 3));
      EXPECT_EQ(ini.last_save(),
                freed <= Freed::kBeforeAWrite ? SaveOutcome::kSaved : SaveOutcome::kLater);
      if (freed == Freed::kBeforeExit) hold->release();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Every best on the file, the hand-written line kept.
    EXPECT_EQ(text(kProgressFile), "; mine\n[7]\naciertos=12\n\n[5]\naciertos=3\n");
    const auto lines = std::count(said.begin(), said.end(), '\n');
    // Held at start-up, at the write; and at exit, when it is written regardless.
    EXPECT_EQ(lines, freed == Freed::kNever ? 3 : 2) << said;
    EXPECT_NE(said.find("held by another program"), std::string::npos) << said;
  }
}

TEST_F(IniStoreTest, ALinkedFileIsWrittenThroughToItsTarget) {
  const fs::path elsewhere = temp_dir("store-target");
  struct Case {
    const char* what;
    std::function<void()> make;
    fs::path target;
  };
  const Case cases[] = {
      {"an absolute link",
       [&] { fs::create_symlink(elsewhere / "progress.txt", dir / kProgressFile); },
       elsewhere / "progress.txt"},
      {"a relative link in the folder",
       [&] { fs::create_symlink("mine.ini", dir / kProgressFile); }, dir / "mine.ini"},
      {"a link to a link",
       [&] {
         fs::create_symlink(elsewhere / "real.ini", elsewhere / "hop.ini");
         fs::create_symlink(elsewhere / "hop.ini", dir / kProgressFile);
       },
       elsewhere / "real.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / kProgressFile);
    c.make();
    const bool dangling = !fs::exists(c.target);
    if (!dangling) fs::remove(c.target);
    // First through a link that leads nowhere yet: the target is made.
    FileIniStore ini(dir);
    EXPECT_TRUE(record_best(ini, 7, 5));
    EXPECT_EQ(ini.last_save(), SaveOutcome::kSaved);
    ASSERT_TRUE(fs::is_regular_file(c.target));
    // Then over a target with permissions and a killed writer's litter of its own.
    fs::permissions(c.target, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path litter = c.target.string() + ".4242-7.tmp";
    std::ofstream(litter) << "x";
    EXPECT_TRUE(record_best(ini, 7, 9));
    EXPECT_TRUE(fs::is_symlink(dir / kProgressFile));
    std::ifstream in(c.target);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "[7]\naciertos=9\n");
    EXPECT_EQ(fs::status(c.target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(litter));
    EXPECT_EQ(read_best(ini, 7), 9);
    fs::remove(c.target);
    fs::remove(elsewhere / "hop.ini");
  }
  // A link to what is no file, or round in a circle: nothing is written, and the reason said.
  const struct {
    const char* what;
    std::function<void()> make;
    const char* reason;
  } refused[] = {
      {"a link to a folder", [&] { fs::create_symlink(elsewhere, dir / kProgressFile); },
       "not a file"},
      {"a circle of links", [&] { fs::create_symlink(kProgressFile, dir / kProgressFile); },
       "circle"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / kProgressFile);
    c.make();
    FileIniStore ini(dir);
    ::testing::internal::CaptureStderr();
    record_best(ini, 7, 5);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ini.last_save(), SaveOutcome::kFailed);
    EXPECT_TRUE(fs::is_symlink(dir / kProgressFile));
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
  }
  fs::remove_all(elsewhere);
}

TEST_F(IniStoreTest, AHardLinkedFileSaysItsOtherNamesKeepTheOldContent) {
  put(kProgressFile, "[7]\naciertos=1\n");
  fs::create_hard_link(dir / kProgressFile, dir / "copy.ini");
  FileIniStore ini(dir);
  ::testing::internal::CaptureStderr();
  record_best(ini, 7, 2);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("hard links"), std::string::npos) << said;
  EXPECT_EQ(text(kProgressFile), "[7]\naciertos=2\n");
  EXPECT_EQ(text("copy.ini"), "[7]\naciertos=1\n");
}

#endif

}  // namespace
}  // namespace tf::test
