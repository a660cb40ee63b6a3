// The command line's options for imported songs: --songs, --list-songs, and --start-song with a
// song folder or id and --difficulty, with their errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/json_reader.hpp"
#include "tests/songs/song_fixtures.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::MidiTrack;

// Each test runs the built trifret program as a process and judges it by its exit status and
// printed text alone. The constructor lays out real song folders on disk: those under save/songs
// are found with no option, because trifret() passes save as the save folder, while those under
// more are seen only when a test names them. list() builds on trifret() and turns its output into
// JSON values, one per line. The destructor takes an error_code, so a folder that cannot be
// removed does not throw out of it.
struct SongOptions : ::testing::Test {
  SongOptions() : dir(test::temp_dir("songopts")) {
    // Two songs under songs/ in the save folder, one under a folder of its own, one broken.
    song(dir / "save/songs/pack/first", "First", 96);
    // Key 60 makes this an easy part, while 96 and 97 in the other songs make expert ones; the
    // tests below count on each song having that single difficulty.
    song(dir / "save/songs/second", "Second", 60);
    song(dir / "more/third", "Third", 97);
    song(dir / "more/broken", "Broken", 98);
    // This overwrites the good notes.mid that song() just wrote, so it has to come after it. The
    // song.ini and the sound files stay valid, which leaves the notes as the only reason for
    // refusal.
    test::write_text(dir / "more/broken/notes.mid", "MThd");
  }
  ~SongOptions() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static void song(const fs::path& f, const std::string& name, int key) {
    fs::create_directories(f);
    MidiTrack t;
    // The second note comes 480 ticks after the first, one quarter note at the 480 ticks given to
    // midi_file, so half a second at MIDI's default tempo. The speed and rating expected below
    // rest on this spacing.
    t.on(480, key).on(480, key + 1).end();
    test::write_bytes(f / "notes.mid", test::midi_file(0, 480, {t}));
    test::write_text(f / "song.ini", "[song]\nname = " + name + "\n");
    test::write_stand_in_ogg(f / "song.ogg", 3);
    test::write_stand_in_ogg(f / "guitar.ogg", 3);
  }
  // Standard error goes with standard output unless redirect says otherwise.
  test::ProcessOutput trifret(const std::string& args, const std::string& redirect = "2>&1") {
    // The paths stand in single quotes so that the shell keeps blanks in them, but args goes in as
    // it is: a caller must quote its own paths. The redirect comes last, so it applies to the
    // whole command.
    return test::run_process(std::string(TRIFRET_BINARY_DIR) + "/trifret --headless --assets '" +
                             TRIFRET_ASSETS_DIR + "' --save-dir '" + (dir / "save").string() +
                             "' " + args + " " + redirect);
  }
  std::vector<test::JsonValue> list(const std::string& extra = "") {
    // Standard error is dropped here, since a line about an unplayable song would fail to parse as
    // JSON.
    const auto r = trifret("--list-songs " + extra, "2>/dev/null");
    EXPECT_EQ(r.status, 0);
    std::vector<test::JsonValue> out;
    size_t at = 0;
    while (at < r.out.size()) {
      const size_t nl = r.out.find('\n', at);
      bool ok = false;
      out.push_back(test::parse_json(r.out.substr(at, nl - at), &ok));
      EXPECT_TRUE(ok) << r.out;
      // A last line without a line break still counts: find gives npos, substr stops at the end of
      // the text, and the position jumps to the size, which ends the loop.
      at = nl == std::string::npos ? r.out.size() : nl + 1;
    }
    return out;
  }
  fs::path dir;
};

TEST_F(SongOptions, ListSongsPrintsOneObjectPerSongFound) {
  const auto saved = list();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["name"].str, "First");
  EXPECT_EQ(saved[0]["folder"].str, (dir / "save/songs/pack/first").string());
  EXPECT_EQ(saved[0]["id"].str.substr(0, 5), "song-");
  EXPECT_EQ(saved[0]["difficulties"].items.size(), 1u);
  EXPECT_EQ(saved[0]["difficulties"].items[0].str, "expert");
  EXPECT_EQ(saved[0]["notes"]["expert"].num, 2);
  EXPECT_TRUE(saved[0]["playable"].b);
  EXPECT_EQ(saved[1]["difficulties"].items[0].str, "easy");

  // The third song is reached both through its parent folder and by its own path. With First and
  // Second from the save folder that makes four entries, in the order of their names: Broken,
  // First, Second, Third.
  const auto all = list("--songs '" + (dir / "more").string() + "' --songs '" +
                        (dir / "more/third").string() + "'");
  ASSERT_EQ(all.size(), 4u);  // the third song is found twice and listed once
  EXPECT_EQ(all[0]["name"].str, "Broken");
  EXPECT_FALSE(all[0]["playable"].b);
  EXPECT_NE(all[0]["reason"].str.find("notes.mid: not a MIDI file"), std::string::npos);
  EXPECT_EQ(all[3]["name"].str, "Third");
  EXPECT_TRUE(all[3]["playable"].b);
  // Its length and, per difficulty, notes a second and rating: two notes half a second apart.
  EXPECT_EQ(all[3]["length_s"].num, 3);
  // The rate is not notes over the length of the song, which would be 2 / 3.
  EXPECT_EQ(all[3]["nps"]["expert"].num, 2);
  EXPECT_EQ(all[3]["rating"]["expert"].num, 1);
  EXPECT_EQ(all[3]["nps"].keys.size(), 1u);
  // The unplayable ones, each on one line of standard error.
  const auto r =
      trifret("--list-songs --songs '" + (dir / "more").string() + "'", "2>&1 >/dev/null");
  // The comparison is exact, so a line about the playable third song would fail it too. The
  // redirect order matters: standard error first takes over the captured output, and only then is
  // standard output thrown away.
  EXPECT_EQ(r.out, "trifret: " + (dir / "more/broken").string() +
                       ": not playable: notes.mid: not a MIDI file\n");
}

TEST_F(SongOptions, StartSongTakesAFolderOrAnIdAndPlaysItsDifficulty) {
  // Index 1 is Second, as the list goes by name.
  const std::string id = list()[1]["id"].str;
  for (const std::string& ref : {(dir / "save/songs/second").string(), id}) {
    SCOPED_TRACE(ref);
    // No --difficulty is given; the song has only an easy part, and that one is played.
    const auto r = trifret("--start-song '" + ref + "' --autoplay --until RoomResumen --report -");
    ASSERT_EQ(r.status, 0) << r.out;
    bool ok = false;
    const test::JsonValue report = test::parse_json(r.out, &ok);
    ASSERT_TRUE(ok) << r.out;
    EXPECT_EQ(report["screen"].str, "RoomResumen");
    EXPECT_EQ(report["globals"]["ContadorAciertos"].num, 2);
    EXPECT_EQ(report["progress"][id + ".easy/aciertos"].num, 2);
    const test::JsonValue& g = report["globals"];
    EXPECT_EQ(g["SeccionImportada"].str, id + ".easy");
    EXPECT_EQ(g["TituloImportado"].str, "Second");
    EXPECT_EQ(g["PartituraImportada"].num, 2);
    EXPECT_TRUE(g["PistasExtra"].items.empty());
  }
  // Without imported songs the report is as it always was.
  fs::remove_all(dir / "save/songs");
  const auto plain = trifret("--frames 2 --report -");
  // The word is cut before its last vowel to match both endings, as in SeccionImportada and
  // TituloImportado.
  EXPECT_EQ(plain.out.find("Importad"), std::string::npos) << plain.out;
  // A folder outside every searched one plays too.
  const auto r = trifret("--start-song '" + (dir / "more/third").string() +
                         "' --difficulty expert --autoplay --until RoomResumen --report -");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"ContadorAciertos\":2"), std::string::npos) << r.out;
}

TEST_F(SongOptions, ErrorsExitWithTwoAndOneLine) {
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--songs '" + (dir / "nowhere").string() + "'", "--songs: no folder"},
      {"--start-song song-0123456789abcdef", "no song folder or song id song-0123456789abcdef"},
      {"--start-song '" + (dir / "more/broken").string() + "'",
       "cannot be played: notes.mid: not a MIDI file"},
      {"--start-song '" + (dir / "save/songs/second").string() + "' --difficulty hard",
       "has no hard part (it has easy)"},
      {"--start-song 3 --difficulty hard", "--difficulty goes with --start-song FOLDER|ID"},
      {"--start-song '" + (dir / "more/third").string() + "' --difficulty hardest",
       "--difficulty takes easy, medium, hard or expert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Should a bad option be accepted by mistake, --frames 1 ends the run at once, and the status
    // check reports it.
    const auto r = trifret(c.args + " --frames 1");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
}

TEST_F(SongOptions, NamesThatAreNoTextNeitherBreakTheListNorForgeALine) {
  // A folder named in Latin-1 and a broken one with a line break in its name.
  song(dir / "odd/caf\xe9", "Cafe", 99);
  song(dir / "odd/two\nlines", "Two", 100);
  test::write_text(dir / "odd/two\nlines/notes.mid", "MThd");
  // Four lines are First and Second from the save folder and the two odd ones. A raw line break in
  // a folder name would make a fifth.
  const auto out = trifret("--list-songs --songs '" + (dir / "odd").string() + "'", "2>/dev/null");
  const std::string odd = (dir / "odd").string();
  EXPECT_EQ(std::count(out.out.begin(), out.out.end(), '\n'), 4) << out.out;
  // The printed text holds two backslashes before xe9, JSON's spelling of one, so the value read
  // back shows the byte as a visible escape. The line break in the other name is treated alike.
  EXPECT_NE(out.out.find("\"folder\":\"" + odd + "/caf\\\\xe9\""), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("\"folder\":\"" + odd + "/two\\\\nlines\""), std::string::npos) << out.out;
  // The loop variable is unsigned because a plain char may be signed: a byte such as 0xe9 would
  // then be negative and pass the test.
  for (unsigned char c : out.out) EXPECT_LT(c, 0x80);  // the names above are all ASCII
  const auto err =
      trifret("--list-songs --songs '" + (dir / "odd").string() + "'", "2>&1 >/dev/null");
  // Outside JSON the escape has a single backslash. The Latin-1 folder is playable despite its
  // name, so it gets no line here.
  EXPECT_EQ(err.out,
            "trifret: " + odd + "/two\\nlines: not playable: notes.mid: not a MIDI file\n");
}

}  // namespace
}  // namespace tf
