// Song folders as the library reads them: names and delay from song.ini, the id that follows the
// chart wherever the folder goes, the recordings, the label, every reason a song cannot be
// played, and the search of a folder tree.
#include "songs/library.hpp"

#include <gtest/gtest.h>

#include "tests/songs/song_fixtures.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::MidiTrack;

// Each `on` takes the ticks since the event before it, so at 480 ticks a beat and the default 120
// beats a minute the four notes fall at 0.5, 1.0, 1.5 and 2.0 s. Keys 96 and 97 are expert notes,
// 60 and 62 easy ones. Another `first_key` changes the chart's bytes and so gives the song another
// id; tests that need several songs listed side by side depend on that.
std::vector<uint8_t> small_midi(int first_key = 96) {
  MidiTrack t;
  t.name("PART GUITAR").on(480, first_key).on(480, 97).on(480, 60).on(480, 62).end();
  return test::midi_file(0, 480, {t});
}

// Each test gets a temporary root of its own and builds song folders below it with `song`. Folders
// a test makes outside the root are not removed here, so such a test has to remove them itself.
struct Songs : ::testing::Test {
  Songs() : root(test::temp_dir("songs")) {}
  ~Songs() override {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A playable song folder: notes.mid, song.ini, guitar.ogg and song.ogg.
  fs::path song(const std::string& rel, const std::string& ini = "[song]\nname = Fixture\n",
                const std::vector<uint8_t>& midi = small_midi()) {
    const fs::path f = root / rel;
    fs::create_directories(f);
    test::write_bytes(f / "notes.mid", midi);
    // An empty `ini` writes no song.ini at all, which is how a test gets a song that has only its
    // folder's name.
    if (!ini.empty()) test::write_text(f / "song.ini", ini);
    test::write_stand_in_ogg(f / "guitar.ogg", 10);
    test::write_stand_in_ogg(f / "song.ogg", 10);
    return f;
  }
  fs::path root;
};

TEST_F(Songs, AFolderIsReadIntoItsNamesRecordingsAndNoteCounts) {
  // Section and keys are written in mixed case, the artist is padded with spaces and `icon` is a
  // key the test expects nothing of: the values must come out matched without regard to case, and
  // trimmed.
  const fs::path f =
      song("a", "[Song]\nName = Fixture Song\nARTIST=  Band  \ndelay = 250\nicon = x\n");
  test::write_stand_in_ogg(f / "Rhythm.OGG", 10);
  test::write_stand_in_ogg(f / "preview.ogg", 10);
  const SongInfo s = read_song_folder(f);
  EXPECT_TRUE(s.playable) << s.reason;
  EXPECT_EQ(s.name, "Fixture Song");
  EXPECT_EQ(s.artist, "Band");
  EXPECT_EQ(s.delay_ms, 250);
  EXPECT_EQ(s.chart.filename(), "notes.mid");
  EXPECT_EQ(s.lead.filename(), "guitar.ogg");
  // The preview is no part of the song; the others play together as the backing.
  ASSERT_EQ(s.backing.size(), 2u);
  EXPECT_EQ(s.backing[0].filename(), "Rhythm.OGG");
  EXPECT_EQ(s.backing[1].filename(), "song.ogg");
  // Counts run from easy to expert: keys 60 and 62 give the first 2, keys 96 and 97 the last.
  EXPECT_EQ(s.notes, (std::array<int, 4>{2, 0, 0, 2}));
  EXPECT_EQ(s.pick(Difficulty::kMedium), Difficulty::kEasy);
  // Expert is only one step from hard and easy is two, yet easy is picked: an easier part with
  // notes goes before a harder one.
  EXPECT_EQ(s.pick(Difficulty::kHard), Difficulty::kEasy);
  EXPECT_EQ(s.pick(Difficulty::kExpert), Difficulty::kExpert);
}

TEST_F(Songs, TheNearestDifficultyIsPicked) {
  SongInfo s;
  s.notes = {0, 0, 5, 7};  // hard and expert only, as some real songs have
  // With nothing easier to fall back on, the pick goes up to the first part that has notes, here
  // hard with 5.
  EXPECT_EQ(s.pick(Difficulty::kEasy), Difficulty::kHard);
  EXPECT_EQ(s.pick(Difficulty::kMedium), Difficulty::kHard);
  EXPECT_EQ(s.easiest(), Difficulty::kHard);
  s.notes = {3, 0, 0, 0};
  EXPECT_EQ(s.pick(Difficulty::kExpert), Difficulty::kEasy);
}

TEST_F(Songs, TheIdFollowsTheChartNotTheFolder) {
  // The first two folders hold the same chart bytes under different paths and names, so their ids
  // must agree. The third differs in its first key alone, 98 for 96, and that is enough for
  // another id.
  const SongInfo a = read_song_folder(song("x/one"));
  const SongInfo moved = read_song_folder(song("elsewhere/deeper/two", "[song]\nname=Other\n"));
  const SongInfo other = read_song_folder(song("three", "", small_midi(98)));
  EXPECT_EQ(a.id, moved.id);
  EXPECT_NE(a.id, other.id);
  // Five characters of "song-" and 16 hexadecimal digits make 21. The digit check below starts at
  // index 5, since the prefix itself holds letters that are no hexadecimal digits.
  ASSERT_EQ(a.id.size(), 21u);
  EXPECT_EQ(a.id.substr(0, 5), "song-");
  EXPECT_EQ(a.id.find_first_not_of("0123456789abcdef", 5), std::string::npos);
  // Its progress sections can be no song number and no "tutorial".
  EXPECT_EQ(a.section(Difficulty::kHard), a.id + ".hard");
}

TEST_F(Songs, TextIsMadeValidUtf8) {
  SongInfo s;
  ASSERT_TRUE(
      parse_song_ini("[song]\nname = Caf\xe9 del Mar\nartist = \xc3\x89toile\x01\n", s, nullptr));
  EXPECT_EQ(s.name, "Caf\xc3\xa9 del Mar");  // Latin-1 taken as such
  EXPECT_EQ(s.artist, "\xc3\x89toile");      // UTF-8 kept, control characters gone
  // The same `s` is parsed into again, so the new name has to replace the old one; 500 characters
  // are cut to 200.
  ASSERT_TRUE(parse_song_ini("[song]\nname = " + std::string(500, 'n') + "\n", s, nullptr));
  EXPECT_EQ(s.name.size(), 200u);
}

// Every case starts from a playable folder and spoils one thing, so the reason found can only come
// from that. Reasons are compared as substrings, which lets a case give just the telling part of a
// longer message.
TEST_F(Songs, EveryProblemMakesTheSongUnplayableWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* reason;
  };
  // The sizes and times lie just past or well past their limits: the chart is one byte over,
  // 300000 bytes of song.ini exceed 256 KiB (262144), and a delay of 4000000 ms is 4000 s against
  // the hour's 3600. A delay of -5000 ms moves the chart's last note from 2.0 s to -3.0 s, so none
  // is left to play.
  const Case cases[] = {
      {"no chart", [](const fs::path& f) { fs::remove(f / "notes.mid"); },
       "no notes.mid or notes.chart"},
      {"broken chart", [](const fs::path& f) { test::write_text(f / "notes.mid", "MThd"); },
       "notes.mid: not a MIDI file"},
      {"huge chart",
       [](const fs::path& f) { fs::resize_file(f / "notes.mid", kMaxChartBytes + 1); },
       "notes.mid is larger than 8192 KiB"},
      {"not a recording", [](const fs::path& f) { test::write_text(f / "song.ogg", "RIFF"); },
       "song.ogg is not an OGG Vorbis recording"},
      {"a recording said to be made at 1 Hz",
       [](const fs::path& f) { test::write_stand_in_ogg(f / "guitar.ogg", 3, 1); },
       "guitar.ogg says it was made at 1 Hz (recordings have 8000 to 192000)"},
      {"a recording said to be made at 4 GHz",
       [](const fs::path& f) { test::write_stand_in_ogg(f / "song.ogg", 3, 4000000000u); },
       "song.ogg says it was made at 4000000000 Hz"},
      {"no recording",
       [](const fs::path& f) {
         // Both recordings have to go: with guitar.ogg left, the song would still play, with the
         // guitar as its backing.
         fs::remove(f / "song.ogg");
         fs::remove(f / "guitar.ogg");
       },
       "no OGG recording"},
      {"delay not a number",
       [](const fs::path& f) { test::write_text(f / "song.ini", "[song]\ndelay = soon\n"); },
       "song.ini: delay 'soon' is not a number"},
      {"delay beyond an hour",
       [](const fs::path& f) { test::write_text(f / "song.ini", "[song]\ndelay=4000000\n"); },
       "more than an hour"},
      {"huge song.ini",
       [](const fs::path& f) { test::write_text(f / "song.ini", std::string(300000, ';')); },
       "song.ini is larger than 256 KiB"},
      {"every note before the start",
       [](const fs::path& f) { test::write_text(f / "song.ini", "[song]\ndelay=-5000\n"); },
       "no notes after the start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path f = song(c.what);
    c.spoil(f);
    const SongInfo s = read_song_folder(f);
    EXPECT_FALSE(s.playable);
    EXPECT_NE(s.reason.find(c.reason), std::string::npos) << s.reason;
  }
}

TEST_F(Songs, AGuitarOnlySongPlaysItAsTheBacking) {
  const fs::path f = song("solo");
  fs::remove(f / "song.ogg");
  const SongInfo s = read_song_folder(f);
  EXPECT_TRUE(s.playable) << s.reason;
  // The one recording moves from lead to backing and is not listed as both.
  EXPECT_TRUE(s.lead.empty());
  ASSERT_EQ(s.backing.size(), 1u);
  EXPECT_EQ(s.backing[0].filename(), "guitar.ogg");
}

TEST_F(Songs, ALabelIsUsedOnlyWhenItsHeaderIsWhole) {
  // Builds only the first 24 bytes of a PNG: the signature, the IHDR chunk's length and type, then
  // width and height. The header's last five bytes and all image data are absent, so a label
  // accepted here was judged by its start alone.
  auto png = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    test::put32(b, w);
    test::put32(b, h);
    return b;
  };
  const fs::path good = song("good");
  test::write_bytes(good / "label.png", png(256, 128));
  const SongInfo g = read_song_folder(good);
  EXPECT_EQ(g.label.filename(), "label.png");
  EXPECT_EQ(g.label_w, 256);
  EXPECT_EQ(g.label_h, 128);

  // An image of refused size costs the song a warning, not its playability, and the search for a
  // label goes on to album.png.
  const fs::path big = song("big");
  test::write_bytes(big / "label.png", png(5000, 10));
  test::write_bytes(big / "album.png", png(200, 200));
  const SongInfo b = read_song_folder(big);
  EXPECT_TRUE(b.playable);
  EXPECT_EQ(b.label.filename(), "album.png");  // the next one serves
  ASSERT_EQ(b.warnings.size(), 1u);
  EXPECT_NE(b.warnings[0].find("5000 x 10"), std::string::npos) << b.warnings[0];

  const fs::path junk = song("junk");
  test::write_text(junk / "label.png", "GIF89a");
  const SongInfo j = read_song_folder(junk);
  EXPECT_TRUE(j.label.empty());
  ASSERT_EQ(j.warnings.size(), 1u);
  EXPECT_NE(j.warnings[0].find("not a PNG image"), std::string::npos);
}

TEST_F(Songs, TheSearchFindsSongFoldersAtAnyDepthInNameOrder) {
  // Each song has a first key of its own, so they count as different charts; only the two made
  // with key 99 are copies of each other.
  song("pack/b", "[song]\nname = Beta\n", small_midi(97));
  song("pack/deeper/still/a", "[song]\nname = alpha\n", small_midi(98));
  song("c", "[song]\nname = Gamma\n", small_midi(99));
  song("copy/of/c", "[song]\nname = Gamma\n", small_midi(99));
  fs::create_directories(root / "empty/nothing");
  // Following this link would lead from pack/b back to pack without end. The one below leads to
  // the same songs by a second path, which would show up as further copies in the notices.
  fs::create_symlink(root / "pack", root / "pack/b/loop");  // not followed
  fs::create_directories(root / "other");
  fs::create_directory_symlink(root / "pack", root / "other/link");
  SongLibrary lib;
  std::vector<std::pair<size_t, size_t>> seen;
  // The missing root is passed over: the single notice expected below is about the copied chart.
  // Progress ends at 4 of 4 because the copy is read and counted too, though only three songs are
  // listed.
  lib.scan({root, root / "missing"},
           [&](size_t done, size_t total) { seen.emplace_back(done, total); });
  ASSERT_EQ(lib.songs().size(), 3u);
  // Order ignores case: by plain byte values "Beta" would come before "alpha".
  EXPECT_EQ(lib.songs()[0].name, "alpha");
  EXPECT_EQ(lib.songs()[1].name, "Beta");
  // The second copy of a chart is left out, with a line that says so.
  EXPECT_EQ(lib.songs()[2].folder, root / "c");
  EXPECT_TRUE(lib.songs()[2].playable);
  ASSERT_EQ(lib.notices().size(), 1u);
  EXPECT_EQ(lib.notices()[0], (root / "copy/of/c").string() + ": the same chart as " +
                                  (root / "c").string() + ", which is listed in its place");
  EXPECT_EQ(seen.back(), (std::pair<size_t, size_t>{4, 4}));

  EXPECT_EQ(lib.find(lib.songs()[1].id), &lib.songs()[1]);
  EXPECT_EQ(lib.find(lib.songs()[2].id), &lib.songs()[2]);  // the playable copy
  // A song is also found by its folder, and a path with ".." in it is brought to the same form
  // first.
  EXPECT_EQ(lib.find((root / "pack/../pack/b").string()), &lib.songs()[1]);
  EXPECT_EQ(lib.find("song-0000000000000000"), nullptr);
  // A folder named directly joins the list once.
  const fs::path lone = test::temp_dir("lone");
  fs::copy(root / "c", lone, fs::copy_options::recursive);
  test::write_text(lone / "song.ini", "[song]\nname=Lone\n");
  // The folder was copied from c, so it needs a chart of its own; with c's chart it would be taken
  // for a copy and the listed song returned instead of a fourth.
  test::write_bytes(lone / "notes.mid", small_midi(100));
  const SongInfo& added = lib.add_folder(lone);
  // Compares addresses: the second call must hand back the very entry the first one added, not an
  // equal one.
  EXPECT_EQ(&lib.add_folder(lone), &added);
  EXPECT_EQ(lib.songs().size(), 4u);
  fs::remove_all(lone);
}

TEST_F(Songs, TheSearchIsBounded) {
  fs::path deep = root;
  // The loop runs from 0 to kMaxSearchDepth + 1 inclusive, so the song lies kMaxSearchDepth + 2
  // levels below the root, beyond what the search reaches. The second song, two levels down, shows
  // that the rest of the same branch is still searched.
  for (int i = 0; i <= kMaxSearchDepth + 1; ++i) deep /= "d";
  song(fs::relative(deep, root).string());
  song("d/shallow");
  SongLibrary lib;
  lib.scan({root});
  ASSERT_EQ(lib.songs().size(), 1u);
  EXPECT_EQ(lib.songs()[0].folder, root / "d/shallow");
}

// A playable copy wins over one that cannot play, wherever it sorts; when both are alike in that,
// the first is kept. Whichever is left out, one notice says so.
TEST_F(Songs, OneCopyOfAChartIsListedThePlayableOne) {
  struct Case {
    const char* what;
    bool first_plays, second_plays;
    const char* listed;  // the folder listed
  };
  const Case cases[] = {
      {"a broken first copy", false, true, "b"},
      {"both play", true, true, "a"},
      {"neither plays", false, false, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share the names a and b, so the tree is cleared each time; `song` makes the root
    // again along with the folders.
    fs::remove_all(root);
    // "a" sorts first by its name; both hold the same chart.
    song("a", "[song]\nname = Alpha\n");
    song("b", "[song]\nname = Beta\n");
    // Taking away both recordings makes the copy unplayable while its chart, and with it the id,
    // stays the same.
    if (!c.first_plays) fs::remove(root / "a/song.ogg"), fs::remove(root / "a/guitar.ogg");
    if (!c.second_plays) fs::remove(root / "b/song.ogg"), fs::remove(root / "b/guitar.ogg");
    SongLibrary lib;
    lib.scan({root});
    ASSERT_EQ(lib.songs().size(), 1u);
    EXPECT_EQ(lib.songs()[0].folder, root / c.listed);
    EXPECT_EQ(lib.songs()[0].playable, c.first_plays || c.second_plays);
    ASSERT_EQ(lib.notices().size(), 1u);
    EXPECT_NE(lib.notices()[0].find("listed in its place"), std::string::npos);
    // A folder named on its own that holds the chart again is the listed copy.
    EXPECT_EQ(&lib.add_folder(root / (c.listed[0] == 'a' ? "b" : "a")), &lib.songs()[0]);
  }
}

TEST_F(Songs, TheSearchsBoundsAreSaidInOneLineEach) {
  struct Case {
    size_t max_folders, max_songs;
    size_t listed;
    const char* notice;  // empty: none
  };
  // Under root: five song folders s1..s5 and, before them in order, two empty folders.
  const Case cases[] = {
      {100, 5, 5, ""},
      {100, 4, 4, "more than 4 song folders: those past the first 4 are left out"},
      {5, 100, 2, "more than 5 folders under the song folders: the rest are not searched"},
  };
  fs::create_directories(root / "a-empty");
  fs::create_directories(root / "b-empty");
  // First keys 96 to 100 give five different charts; equal ones would be merged as copies and
  // spoil the counts.
  for (int i = 1; i <= 5; ++i)
    song("s" + std::to_string(i), "[song]\nname = S" + std::to_string(i) + "\n",
         small_midi(95 + i));
  for (const Case& c : cases) {
    // Packs both limits into one number to tell the cases apart in a failure: 100 and 4 read as
    // 100004, 5 and 100 as 5100.
    SCOPED_TRACE(c.max_folders * 1000 + c.max_songs);
    SongLibrary lib;
    SongLibrary::ScanOptions o;
    o.max_folders = c.max_folders;
    o.max_songs = c.max_songs;
    lib.scan({root}, o);
    EXPECT_EQ(lib.songs().size(), c.listed);
    if (*c.notice) {
      ASSERT_EQ(lib.notices().size(), 1u);
      EXPECT_EQ(lib.notices()[0], c.notice);
    } else {
      EXPECT_TRUE(lib.notices().empty());
    }
  }
}

TEST_F(Songs, LinksInASongFolderAreNoPartOfIt) {
  const fs::path outside = test::temp_dir("outside");
  test::write_text(outside / "secret.ini", "[song]\nname = Outside\n");
  // Key 99 makes this chart differ from the one in "linked", so if the linked chart were read it
  // would be listed as a second song, not dropped as a copy.
  test::write_bytes(outside / "notes.mid", small_midi(99));
  const fs::path f = song("linked", "");
  fs::create_symlink(outside / "secret.ini", f / "song.ini");
  // This link stays inside the song's own folder and points to a real recording, and is still left
  // out: being a link is what counts, not where it leads.
  fs::create_symlink(f / "song.ogg", f / "rhythm.ogg");
  // A folder whose chart is a link is no song folder at all.
  const fs::path g = root / "chart-link";
  fs::create_directories(g);
  fs::create_symlink(outside / "notes.mid", g / "notes.mid");
  SongLibrary lib;
  lib.scan({root});
  ASSERT_EQ(lib.songs().size(), 1u);
  const SongInfo& s = lib.songs()[0];
  EXPECT_EQ(s.name, "linked");  // the folder's name: the linked song.ini was not read
  ASSERT_EQ(s.backing.size(), 1u);
  EXPECT_EQ(s.backing[0].filename(), "song.ogg");
  EXPECT_EQ(read_song_folder(g).reason, "no notes.mid or notes.chart");
  fs::remove_all(outside);
}

TEST_F(Songs, LengthPreviewAndNotesASecondComeFromTheFiles) {
  // Expert: eight notes over 1.75 s; easy: two, half a second apart.
  MidiTrack t;
  t.name("PART GUITAR");
  // The first note comes at 480 ticks (0.5 s) and the other seven 240 ticks (0.25 s) apart, so the
  // last is at 2.25 s and the span is 7 x 0.25 = 1.75 s. The keys alternate between 96 and 97, so
  // no two neighbours share a fret.
  for (int i = 0; i < 8; ++i) t.on(i == 0 ? 480 : 240, 96 + i % 2);
  t.on(480, 60).on(240, 62).end();
  const fs::path f = song("timed", "[song]\nname = Timed\npreview_start_time = 45500\n",
                          test::midi_file(0, 480, {t}));
  test::write_stand_in_ogg(f / "rhythm.ogg", 12.5);
  // At 30 s the preview is the longest file in the folder, so a length of 12.5 s also shows that
  // it is not counted.
  test::write_stand_in_ogg(f / "Preview.ogg", 30);
  const SongInfo s = read_song_folder(f);
  EXPECT_TRUE(s.playable) << s.reason;
  EXPECT_DOUBLE_EQ(s.length_s, 12.5);  // the longest backing recording
  EXPECT_EQ(s.preview.filename(), "Preview.ogg");
  EXPECT_DOUBLE_EQ(s.preview_start_s, 45.5);
  // Eight notes over 1.75 s are about 4.57 a second, which rates 4. The two easy notes span less
  // than a second, so they are divided by 1 and give 2.0, still a rating of 1.
  EXPECT_DOUBLE_EQ(s.nps[3], 8 / 1.75);
  EXPECT_DOUBLE_EQ(s.nps[0], 2.0);  // a span under a second counts as one
  EXPECT_EQ(s.rating(Difficulty::kExpert), 4);
  EXPECT_EQ(s.rating(Difficulty::kEasy), 1);
  EXPECT_EQ(s.rating(Difficulty::kMedium), 0);  // no such part

  test::write_text(f / "song.ini", "[song]\npreview_start_time = soon\n");
  test::write_text(f / "preview.ogg", "not a recording");
  // With the good preview gone, the unreadable preview.ogg is the only one to find. It and the bad
  // start time give one warning each, and -1 stands for no start time; a bad `delay`, by contrast,
  // makes the song unplayable.
  fs::remove(f / "Preview.ogg");
  const SongInfo bad = read_song_folder(f);
  EXPECT_TRUE(bad.playable) << bad.reason;  // only the preview suffers
  EXPECT_EQ(bad.preview_start_s, -1);
  EXPECT_TRUE(bad.preview.empty());
  EXPECT_EQ(bad.warnings.size(), 2u);

  // Pairs sit on and near the steps: 2.0 still rates 1 and 2.1 rates 2. Zero is kept for a part
  // without notes, and anything very dense stops at 5.
  const std::pair<double, int> ratings[] = {{0, 0},   {1.9, 1}, {2.0, 1}, {2.1, 2},
                                            {3.5, 3}, {4.5, 4}, {5.6, 5}, {40, 5}};
  for (const auto& [nps, r] : ratings) EXPECT_EQ(rating_for_nps(nps), r) << nps;
  EXPECT_EQ(ogg_seconds(f / "song.ogg"), 10);
  // A file that is no recording has a length of 0 rather than raising an error.
  EXPECT_EQ(ogg_seconds(f / "preview.ogg"), 0);
}

TEST(Printable, NamesCanNeitherForgeALineNorBreakTheOutput) {
  // Backslashes are doubled so that an escape in the output cannot be confused with the same
  // characters in a name. Bytes that are not valid UTF-8 are escaped one by one, as with the first
  // two bytes of a three-byte character in the "cut" case. The last input gives its length, 9,
  // because a plain literal would end at the zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"Plain name (1999)", "Plain name (1999)"},
      {"two\nlines", "two\\nlines"},
      {"tab\there\r", "tab\\there\\r"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xe9", "caf\\xe9"},                                   // Latin-1, not UTF-8
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 kept
      {"\xc0\xaf", "\\xc0\\xaf"},                                // an overlong slash
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                       // a surrogate
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {std::string("nul\0bell\x07", 9), "nul\\x00bell\\x07"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(printable(in), out) << out;
}

}  // namespace
}  // namespace tf
