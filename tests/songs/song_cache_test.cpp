// The song cache: a second scan reads no folder whose files are as they were, and reads again
// every one whose files changed; a damaged or crafted cache file is dropped and made anew.
#include "songs/song_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "tests/songs/song_fixtures.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::MidiTrack;

std::vector<uint8_t> midi(int key, int second = 0) {
  MidiTrack t;
  t.name("PART GUITAR").on(480, key).on(480, second ? second : key + 1).on(480, 60).end();
  return test::midi_file(0, 480, {t});
}

std::string read_bytes(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Cache : ::testing::Test {
  Cache() : dir(test::temp_dir("cache")), root(dir / "songs"), file(dir / "cache/songs.cache") {
    for (int i = 0; i < 3; ++i) song("s" + std::to_string(i), 96 + i);
  }
  ~Cache() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path song(const std::string& name, int key) {
    const fs::path f = root / name;
    fs::create_directories(f);
    test::write_bytes(f / "notes.mid", midi(key));
    test::write_text(f / "song.ini", "[song]\nname = " + name + "\n");
    test::write_stand_in_ogg(f / "song.ogg", 10);
    test::write_stand_in_ogg(f / "guitar.ogg", 10);
    return f;
  }
  // With times trusted at once (these tests change files faster than a file system's time step),
  // unless step_ns says otherwise.
  SongLibrary::ScanResult scan(SongLibrary& lib, int64_t step_ns = 0) {
    SongLibrary::ScanOptions o;
    o.cache_file = file;
    o.time_step_ns = step_ns;
    return lib.scan({root}, o);
  }
  // A file's time in whole seconds, set and read by the system's calls (the browser build's
  // library keeps its own clock for the standard ones).
  static void set_time(const fs::path& f, time_t seconds) {
    const timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, f.c_str(), t, AT_SYMLINK_NOFOLLOW);
  }
  static time_t mtime_s(const fs::path& f) {
    struct stat st {};
    ::stat(f.c_str(), &st);
    return st.st_mtim.tv_sec;
  }
  // The song folders and their files as if copied an hour ago: their own times are then old
  // enough for a scan to trust.
  // The browser build's tests run on node's files, whose times that build's library cannot set
  // (it hands on milliseconds where seconds are taken) and reads in whole seconds: the tests that
  // tell files apart by their times do not run there.
  bool times_settable() {
    const fs::path probe = dir / "probe";
    test::write_text(probe, "");
    set_time(probe, 1000000000);
    return mtime_s(probe) == 1000000000;
  }
  void age(int files_s = 3600, int folders_s = 3600) {
    const time_t now = ::time(nullptr);
    for (const auto& e : fs::recursive_directory_iterator(root))
      set_time(e.path(), now - (e.is_directory() ? folders_s : files_s));
  }
  fs::path dir, root, file;
};

TEST_F(Cache, ASecondStartReadsNoFolderAndListsTheSame) {
  if (!times_settable()) GTEST_SKIP() << "file times cannot be set here";
  age();
  SongLibrary first, second;
  const auto cold = scan(first);
  EXPECT_EQ(cold.folders_read, 3u);
  EXPECT_TRUE(cold.cache_written);
  const auto warm = scan(second);
  EXPECT_EQ(warm.folders_read, 0u);
  EXPECT_FALSE(warm.cache_written);  // nothing changed
  ASSERT_EQ(second.songs().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const SongInfo &a = first.songs()[i], &b = second.songs()[i];
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.folder, b.folder);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.chart, b.chart);
    EXPECT_EQ(a.lead, b.lead);
    EXPECT_EQ(a.backing, b.backing);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.nps, b.nps);
    EXPECT_EQ(a.length_s, b.length_s);
    EXPECT_EQ(a.playable, b.playable);
  }
}

TEST_F(Cache, AChangedFolderIsReadAgainAndOnlyIt) {
  if (!times_settable()) GTEST_SKIP() << "file times cannot be set here";
  struct Case {
    const char* what;
    std::function<void(Cache&)> change;
    std::function<void(const SongLibrary&)> check;
  };
  const Case cases[] = {
      {"a new name in song.ini",
       [](Cache& c) { test::write_text(c.root / "s1/song.ini", "[song]\nname = Renamed\n"); },
       [](const SongLibrary& l) { EXPECT_EQ(l.songs()[0].name, "Renamed"); }},
      {"another chart of the same size",
       [](Cache& c) {
         // Its time two seconds on from the old one's (not in the future, which is never trusted).
         const time_t was = mtime_s(c.root / "s1/notes.mid");
         test::write_bytes(c.root / "s1/notes.mid", midi(100, 96));
         set_time(c.root / "s1/notes.mid", was + 2);
       },
       [](const SongLibrary& l) { EXPECT_EQ(l.songs()[1].notes[3], 2); }},
      {"a recording more", [](Cache& c) { test::write_stand_in_ogg(c.root / "s1/rhythm.ogg", 20); },
       [](const SongLibrary& l) { EXPECT_EQ(l.songs()[1].length_s, 20); }},
      {"a recording less", [](Cache& c) { fs::remove(c.root / "s1/song.ogg"); },
       [](const SongLibrary& l) { EXPECT_EQ(l.songs()[1].backing[0].filename(), "guitar.ogg"); }},
      {"a broken label", [](Cache& c) { test::write_text(c.root / "s1/label.png", "GIF89a"); },
       [](const SongLibrary& l) { EXPECT_EQ(l.songs()[1].warnings.size(), 1u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::remove_all(file.parent_path());
    for (int i = 0; i < 3; ++i) song("s" + std::to_string(i), 96 + i);
    age();
    SongLibrary before, after, again;
    scan(before);
    const std::string old_id = before.songs()[1].id;
    c.change(*this);
    const auto r = scan(after);
    EXPECT_EQ(r.folders_read, 1u);
    EXPECT_TRUE(r.cache_written);
    c.check(after);
    // What was read again is what the cache holds from then on.
    EXPECT_EQ(scan(again).folders_read, 0u);
    c.check(again);
    if (std::string(c.what).find("chart") != std::string::npos) {
      EXPECT_NE(again.songs()[1].id, old_id);
    }
  }
}

TEST_F(Cache, LookedAtSideBySideTheSameFoldersAreReadAgain) {
  if (!times_settable()) GTEST_SKIP() << "file times cannot be set here";
  // Many folders, so that the looks are shared out; every fifth one changed in some way.
  for (int i = 3; i < 40; ++i) song("s" + std::to_string(i), 0x10 + i);
  age();
  SongLibrary first;
  scan(first);
  for (int i = 0; i < 40; i += 5) {
    const fs::path f = root / ("s" + std::to_string(i));
    if (i % 10 == 0) {
      test::write_text(f / "song.ini", "[song]\nname = changed " + std::to_string(i) + "\n");
    } else {
      test::write_stand_in_ogg(f / "rhythm.ogg", 30);
    }
  }
  SongLibrary seq, par;
  SongLibrary::ScanOptions o;
  o.side_by_side = true;
  const std::string cache = read_bytes(file);
  EXPECT_EQ(scan(seq).folders_read, 8u);
  test::write_text(file, cache);  // the cache before the changes, again
  o.cache_file = file;
  EXPECT_EQ(par.scan({root}, o).folders_read, 8u);
  ASSERT_EQ(par.songs().size(), seq.songs().size());
  for (size_t i = 0; i < seq.songs().size(); ++i) {
    EXPECT_EQ(par.songs()[i].name, seq.songs()[i].name);
    EXPECT_EQ(par.songs()[i].length_s, seq.songs()[i].length_s);
  }
}

TEST_F(Cache, AFolderGoneLeavesTheCacheAndANewOneJoinsIt) {
  if (!times_settable()) GTEST_SKIP() << "file times cannot be set here";
  age();
  SongLibrary a, b, c;
  scan(a);
  fs::remove_all(root / "s2");
  song("s3", 99);
  const auto r = scan(b);
  EXPECT_EQ(r.folders_read, 1u);
  ASSERT_EQ(b.songs().size(), 3u);
  EXPECT_EQ(b.songs()[2].name, "s3");
  std::string why;
  SongCache cache;
  cache.load(file, &why);
  EXPECT_TRUE(why.empty()) << why;
  EXPECT_EQ(cache.size(), 3u);  // s2 is gone
  EXPECT_EQ(scan(c).folders_read, 0u);
}

TEST_F(Cache, ATimeTooNewToTellIsNotTrusted) {
  if (!times_settable()) GTEST_SKIP() << "file times cannot be set here";
  constexpr int64_t kStep = 2000000000;
  // The files are old, the folders new: a file added in the same step of a coarse file time
  // (FAT's two seconds, the browser's whole seconds) leaves its folder's time as it was.
  age(3600, 0);
  SongLibrary a, b;
  scan(a, kStep);
  const time_t was = mtime_s(root / "s1");
  test::write_stand_in_ogg(root / "s1/rhythm.ogg", 20);
  set_time(root / "s1", was);
  EXPECT_EQ(scan(b, kStep).folders_read, 1u);
  EXPECT_EQ(b.songs()[1].length_s, 20);
  // A file rewritten to the same size in the same step keeps its own time too.
  fs::remove_all(file);
  age(0, 3600);
  SongLibrary c, d;
  scan(c, kStep);
  const time_t chart = mtime_s(root / "s2/notes.mid");
  test::write_bytes(root / "s2/notes.mid", midi(100, 96));
  set_time(root / "s2/notes.mid", chart);
  const auto r = scan(d, kStep);
  EXPECT_GE(r.folders_read, 1u);
  EXPECT_NE(d.songs()[2].id, c.songs()[2].id);
}

TEST_F(Cache, AScanOnceTheFoldersAreOldEnoughWritesTheCacheAgainToTrustThem) {
  if (!times_settable()) GTEST_SKIP() << "file times cannot be set here";
  constexpr int64_t kStep = 2000000000;
  age(7200, 3600);  // the files older than their folders
  SongLibrary a;
  scan(a, kStep);
  // As if that scan had come right after the copy: the folders' times could not be trusted then.
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string why;
  auto contents = SongCache::decode(bytes, &why);
  ASSERT_TRUE(contents) << why;
  std::vector<SongCache::Ref> refs;
  for (const auto& e : contents->entries) refs.push_back({&e.stamps, e.dir_mtime_ns, &e.song});
  ASSERT_TRUE(SongCache::save(file, refs.front().dir_mtime_ns, refs, &why)) << why;
  SongLibrary b, c;
  const auto r = scan(b, kStep);
  EXPECT_EQ(r.folders_read, 0u);
  EXPECT_TRUE(r.cache_written);
  EXPECT_FALSE(scan(c, kStep).cache_written);
}

TEST_F(Cache, ADamagedCacheIsDroppedAndMadeAnew) {
  SongLibrary first;
  scan(first);
  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(good.size(), 40u);
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"cut short", good.substr(0, good.size() - 5), "cut short"},
      {"a byte changed",
       [&] {
         std::string b = good;
         b[b.size() / 2] ^= 0x20;
         return b;
       }(),
       "checksum"},
      {"another file", "GIF89a and more bytes than a header holds", "not a song cache"},
      {"empty", "", "not a song cache"},
      {"another version",
       [&] {
         std::string b = good;
         b[8] = 99;
         return b;
       }(),
       "another version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_text(file, c.bytes);
    SongLibrary lib, again;
    const auto r = scan(lib);
    EXPECT_EQ(r.folders_read, 3u);
    EXPECT_TRUE(r.cache_written);
    ASSERT_EQ(lib.songs().size(), 3u);
    ASSERT_EQ(lib.notices().size(), 1u);
    EXPECT_NE(lib.notices()[0].find("damaged"), std::string::npos) << lib.notices()[0];
    EXPECT_NE(lib.notices()[0].find(c.why), std::string::npos) << lib.notices()[0];
    EXPECT_EQ(scan(again).folders_read, 0u);
    EXPECT_TRUE(again.notices().empty());
  }
}

// Bytes with a checksum that holds, so that only the entry's own checks stand in the way.
std::string with_checksum(std::string bytes) {
  const uint64_t sum = chart_hash(std::string_view(bytes).substr(36));
  std::memcpy(bytes.data() + 28, &sum, 8);
  return bytes;
}

TEST_F(Cache, AnEntryCannotNameAFileOutsideItsFolderOrOneNotStamped) {
  SongCache::Entry e;
  e.song.folder = root / "s0";
  e.song.id = "song-0123456789abcdef";
  e.song.chart = root / "s0/notes.mid";
  e.song.backing = {root / "s0/song.ogg"};
  e.stamps = {{"notes.mid", 10, 1}, {"song.ogg", 20, 2}};
  const std::string good = SongCache::encode(0, {{&e.stamps, 0, &e.song}});
  std::string why;
  ASSERT_TRUE(SongCache::decode(good, &why)) << why;

  const struct {
    const char* what;
    std::string from, to;
    bool stamp_too;  // the stamp's spelling changed as well as the song's
  } cases[] = {
      {"a folder part in a name", "notes.mid", "../xy.mid", true},
      {"a file no stamp names", "song.ogg", "abcd.ogg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    ASSERT_EQ(c.from.size(), c.to.size());
    // The song's spelling of the name is the last one, after the stamps.
    for (size_t at = bad.rfind(c.from); at != std::string::npos;
         at = c.stamp_too && at > 0 ? bad.rfind(c.from, at - 1) : std::string::npos) {
      bad.replace(at, c.from.size(), c.to);
    }
    EXPECT_FALSE(SongCache::decode(with_checksum(bad), &why));
    EXPECT_EQ(why, "a damaged entry");
  }
}

}  // namespace
}  // namespace tf
