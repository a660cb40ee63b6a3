// Every song of the catalogue played to its end with no input (the tutorial with only the tap that
// ends its halt), at the default frame length and with jittered frames: every note is marked
// missed exactly once, whatever other notes stand on its button, and every miss silences the lead.
// And a play that lets every tenth note pass: no run of hits longer than nine, the lead silenced
// at each note let pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/play_timing.hpp"
#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "songs/song_start.hpp"
#include "tests/support/judged_play.hpp"

namespace tf {
namespace {

using test::judged_play;
using test::JudgedPlay;
using test::TestGame;

std::string chart_text(const SongRow& row) {
  std::ifstream in(std::string(TRIFRET_SOURCE_DIR "/assets/charts/") + std::string(row.chart));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The platform's sound heard lead_ms after its frame, and the player's offsets.
struct Latency {
  double lead_ms = 0;
  TimingSettings offsets;
};

JudgedPlay play(const SongRow& row, std::vector<int64_t> frames, test::PlayStyle style,
                Latency latency = {}) {
  const std::string text = chart_text(row);
  std::string error;
  const auto chart = parse_chart(text, &error);
  EXPECT_TRUE(chart) << error;
  double last_t = 0;
  if (chart)
    for (const ChartEntry& e : chart->entries) last_t = std::max<double>(last_t, e.t);
  TestGame tg({}, std::move(frames), "untapped");
  tg.write_chart(std::string(row.chart), text);
  // Long enough for the last note to reach the lane sink.
  tg.song_length(row.cancion, arrival_seconds(row, static_cast<int>(last_t)) + 3);
  tg.audio().set_lead_us(static_cast<int64_t>(latency.lead_ms * 1000));
  return judged_play(
      tg,
      [&row, latency](Game& g) {
        g.timing = latency.offsets;
        IniciarCancion(g, row);
      },
      style);
}

// Every note marked missed once, and each miss silenced the lead.
void expect_all_missed(const JudgedPlay& p) {
  EXPECT_TRUE(p.ended);
  EXPECT_GT(p.notes, 0);
  EXPECT_EQ(p.missed, p.notes);
  EXPECT_EQ(p.miss_events, p.notes);  // with every note marked: none twice
  EXPECT_EQ(p.silenced_misses, p.miss_events);
  EXPECT_EQ(p.unsilenced_frames, 0);
  // No points but the tutorial's halting note's, which is tapped.
  EXPECT_EQ(p.score, p.hits * grade_row(Grade::kPerfect).points);
  EXPECT_EQ(p.max_combo, p.hits);
}

class UntappedSongs : public ::testing::TestWithParam<int> {};

TEST_P(UntappedSongs, EveryNoteIsMarkedMissedOnceAtTheDefaultFrameAndUnderJitter) {
  const SongRow& row = *find_song(GetParam());
  const JudgedPlay plain = play(row, {}, {});
  expect_all_missed(plain);
  const size_t frames = static_cast<size_t>(arrival_seconds(row, 4300) * row.play_fps) + 400;
  for (uint64_t seed : {1, 2}) {
    SCOPED_TRACE(seed);
    expect_all_missed(play(row, test::jittered_frames(row.play_fps, frames, seed), {}));
  }
  std::printf("song %d: %d of %d notes marked missed untapped\n", row.cancion, plain.missed,
              plain.notes);
}

TEST_P(UntappedSongs, APlayLettingEveryTenthNotePassHitsNoMoreThanNineInARow) {
  const SongRow& row = *find_song(GetParam());
  const JudgedPlay p = play(row, {}, {.taps = true, .skip_tenth = true});
  EXPECT_TRUE(p.ended);
  EXPECT_GE(p.skipped, p.notes / 10);
  EXPECT_EQ(p.skipped_missed, p.skipped);
  EXPECT_EQ(p.missed, p.skipped);  // and every other note was hit
  EXPECT_EQ(p.hits, p.notes - p.skipped + (row.cancion == 100 ? 1 : 0));
  EXPECT_LE(p.max_combo, 9);
  EXPECT_EQ(p.silenced_misses, p.miss_events);
  EXPECT_EQ(p.miss_events, p.skipped);
  std::printf("song %d: %d notes, %d let pass, longest combo %d\n", row.cancion, p.notes, p.skipped,
              p.max_combo);
}

TEST_P(UntappedSongs, AGoodHitNeverShakesOnTimeOrEarly) {
  // Every note tapped in the frame nearest its arrival, or nearest 100 ms before it (inside the
  // window of every song), or in the first frame that finds it in the window: every note hit, no
  // press shakes.
  const SongRow& row = *find_song(GetParam());
  for (const double early : {0.0, 100.0, 1000.0}) {
    SCOPED_TRACE(early);
    const JudgedPlay p = play(row, {}, {.taps = true, .early_ms = early});
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.missed, 0);
    EXPECT_EQ(p.hits, p.notes + (row.cancion == 100 ? 1 : 0));
    EXPECT_EQ(p.shakes, 0);
  }
}

TEST(UntappedSongsInStep, TheFastestSongsMarkEveryNoteWhateverTheLatencyAndOffsets) {
  // The chart shifted for the platform's lead and the audio offset, and the judged shape for the
  // input offset, by parts of a tick: every note is still marked as it leaves the window.
  const Latency cases[] = {{45, {13, -7}}, {21, {-60, 25}}, {0, {0, 10}}, {33, {0, 0}}};
  for (const int song : {4, 8}) {
    for (const Latency& l : cases) {
      SCOPED_TRACE("song " + std::to_string(song) + " lead " + std::to_string(l.lead_ms) +
                   " audio " + std::to_string(l.offsets.audio_offset_ms) + " input " +
                   std::to_string(l.offsets.input_offset_ms));
      expect_all_missed(play(*find_song(song), {}, {}, l));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, UntappedSongs,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100),
                         [](const auto& info) { return "song" + std::to_string(info.param); });

}  // namespace
}  // namespace tf
