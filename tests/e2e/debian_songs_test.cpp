// The real songs of Debian's fretsonfire-songs-sectoid and fretsonfire-songs-muldjord packages,
// through the trifret binary: each imports at every difficulty it has, the bot hits every folded
// note, every note arrives at its time in the MIDI file (as an independent MIDI library reads it)
// to within 1 ms on lanes that follow the chart's frets, and the play's best lands in the progress
// file under the song's section. TRIFRET_SHOW_SONGS=1 prints the figures as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

// One note the play created: its lane and when it reaches the hit line.
struct Created {
  int lane;
  double arrival;
};

// One instant of a chart: the distinct frets (or lanes) of its notes, ascending.
using Instants = std::map<double, std::vector<int>>;

void add(Instants& in, double at, int v) {
  std::vector<int>& f = in[at];
  if (std::find(f.begin(), f.end(), v) == f.end())
    f.insert(std::upper_bound(f.begin(), f.end(), v), v);
}

// The longest run of single notes in a row on one fret, or on one lane.
int longest_run(const Instants& in) {
  int best = 0, now = 0, last = -1;
  for (const auto& [at, v] : in) {
    now = v.size() == 1 ? (v[0] == last ? now + 1 : 1) : 0;
    last = v.size() == 1 ? v[0] : -1;
    best = std::max(best, now);
  }
  return best;
}

// What one play of one difficulty shows of the fold, checked against the chart as the
// independent MIDI library reads it.
struct FoldFigures {
  int chart_notes = 0, kept = 0;
  std::array<int, 4> per_lane{};
  int lane_run = 0, fret_run = 0;
  int moves = 0, moves_in_place = 0;  // consecutive single notes of different frets, both kept
  double worst_ms = 0;                // the worst arrival against its chart time
};

FoldFigures check_fold(const JsonValue& chart, const std::vector<Created>& created) {
  FoldFigures f;
  Instants frets, lanes;
  std::set<int> used;
  for (const JsonValue& n : chart.items) {
    add(frets, n.items[0].num, static_cast<int>(n.items[1].num));
    used.insert(static_cast<int>(n.items[1].num));
    ++f.chart_notes;
  }
  // Each created note at the chart instant it stands for (within a millisecond).
  for (const Created& c : created) {
    auto it = frets.lower_bound(c.arrival - 0.001);
    EXPECT_TRUE(it != frets.end() && std::fabs(it->first - c.arrival) < 0.001)
        << "a note at " << c.arrival << " s, where the chart has none";
    if (it == frets.end()) continue;
    f.worst_ms = std::max(f.worst_ms, std::fabs(it->first - c.arrival) * 1000);
    add(lanes, it->first, c.lane);
    ++f.per_lane[static_cast<size_t>(c.lane)];
    ++f.kept;
  }
  f.lane_run = longest_run(lanes);
  f.fret_run = longest_run(frets);
  EXPECT_LE(f.lane_run, f.fret_run) << "a one-lane run longer than any one-fret run";
  if (used.size() >= 3) {
    for (int lane = 1; lane <= 3; ++lane) {
      const double share = f.per_lane[static_cast<size_t>(lane)] / static_cast<double>(f.kept);
      EXPECT_GE(share, 0.15) << "lane " << lane;
      EXPECT_LE(share, 0.55) << "lane " << lane;
    }
  }
  // Between consecutive instants of the chart that were kept whole: the same frets on the same
  // lanes; another fret on another lane, to the right up the neck, to the left down it.
  const std::vector<int>* pf = nullptr;
  const std::vector<int>* pl = nullptr;
  for (const auto& [at, fr] : frets) {
    auto l = lanes.find(at);
    const bool whole = l != lanes.end() && l->second.size() == std::min<size_t>(fr.size(), 3);
    if (whole && pf) {
      const std::vector<int>& la = l->second;
      if (fr == *pf) {
        EXPECT_EQ(la, *pl) << "a repeat at " << at << " s moved";
      } else if (fr.size() == 1 && pf->size() == 1) {
        ++f.moves;
        f.moves_in_place += la == *pl;
        if (fr[0] > (*pf)[0] && (*pl)[0] < 3) {
          EXPECT_GT(la[0], (*pl)[0]) << "up at " << at << " s";
        }
        if (fr[0] < (*pf)[0] && (*pl)[0] > 1) {
          EXPECT_LT(la[0], (*pl)[0]) << "down at " << at << " s";
        }
      }
    }
    pf = whole ? &fr : nullptr;
    pl = whole ? &l->second : nullptr;
  }
  return f;
}

TEST_F(DebianSongs, EveryDifficultyImportsAndPlaysOnTimeOnLanesThatFollowTheChart) {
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

  const bool show = std::getenv("TRIFRET_SHOW_SONGS") != nullptr;
  if (show) {
    std::printf(
        "| Song | Difficulty | Notes | Kept | Merged | Sustains (beats) | Lane 1 / 2 / 3 | Longest "
        "run: lane / fret | Moves in place | Worst arrival | Bot's hits | Score (of it, "
        "sustains) |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  }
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

      // Each note's lane and arrival at the hit line, against the MIDI file's notes.
      const double v = r["globals"]["velocidad"].num;
      std::vector<Created> created;
      std::istringstream events(slurp(trace));
      for (std::string line; std::getline(events, line);) {
        if (line.find("\"event\":\"create\"") == std::string::npos ||
            line.find("\"type\":\"Nota") == std::string::npos)
          continue;
        const JsonValue e = parse_json(line, &ok);
        const std::string type = e["type"].str;
        created.push_back({type == "Nota2"   ? 2
                           : type == "Nota3" ? 3
                                             : 1,
                           (720 - e["y"].num) / (v * 30)});
      }
      EXPECT_EQ(created.size(), notes);
      const FoldFigures f = check_fold(midi[d], created);
      EXPECT_LT(f.worst_ms, 1);
      // Sustains: no more than the chart's notes held a third of a beat or longer, and the bot
      // holds every one to its end.
      const JsonValue& s = r["sustains"];
      int long_notes = 0;
      for (const JsonValue& n : midi[d].items) long_notes += n.items[2].num >= 1.0 / 3;
      EXPECT_LE(s["count"].num, long_notes);
      EXPECT_GT(s["count"].num, 0);
      EXPECT_EQ(s["heads_hit"].num, s["count"].num);
      EXPECT_EQ(s["held_to_end"].num, s["count"].num);
      EXPECT_NEAR(s["beats_held"].num, s["beats"].num, 1e-6);
      // Every sustain's beats scored: the highest score that counts them is within reach.
      const JsonValue& play = r["play"];
      EXPECT_GT(s["points"].num, s["beats"].num * 25 - 1);
      EXPECT_EQ(play["stars"].num, 5);
      if (show) {
        const auto pc = [&](int lane) {
          return 100.0 * f.per_lane[static_cast<size_t>(lane)] / f.kept;
        };
        std::printf(
            "| %s | %s | %d | %d | %d | %.0f (%.1f) | %.0f / %.0f / %.0f %% | %d / %d | %d of %d | "
            "%.2g ms | %.0f | %.0f (%.0f) |\n",
            folder.filename().c_str(), d.c_str(), f.chart_notes, f.kept, f.chart_notes - f.kept,
            s["count"].num, s["beats"].num, pc(1), pc(2), pc(3), f.lane_run, f.fret_run,
            f.moves_in_place, f.moves, f.worst_ms, r["globals"]["ContadorAciertos"].num,
            play["score"].num, s["points"].num);
      }
      ++plays;
    }
  }
  EXPECT_EQ(plays, 27);  // 4 x 4 + 3 x 3 + 2
}

}  // namespace
}  // namespace tf::test
