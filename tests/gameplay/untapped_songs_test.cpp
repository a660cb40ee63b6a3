// Every song of the catalogue played to its end with no input (the tutorial with only the tap that
// ends its halt), at the default frame length and with jittered frames: every untapped note is
// marked missed, but for the lower note of a close same-lane pair, and every miss mutes the guitar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/play_timing.hpp"
#include "core/random.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "songs/song_start.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::TestGame;

std::string chart_text(const SongRow& row) {
  std::ifstream in(std::string(TRIFRET_SOURCE_DIR "/assets/charts/") + std::string(row.chart));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int note_type(const ChartEntry& e) {
  if (e.tutorial) return kNotaTutorial;
  return e.lane == 1 ? kNota : e.lane == 2 ? kNota2 : kNota3;
}

// A note can be kept from being marked missed only by a later note of its type: while it crosses
// the last 20 units of its passage the window test finds that other note inside the window (its
// shape moved 20 units up the neck). That reaches at most this far behind it.
constexpr double kShieldReach = play::kWindowEnd - play::kWindowStart + 2 * play::kWindowShift;

// Whether each chart entry must be marked missed when nobody taps: no later note of its type
// within reach (copies at the same time cross the band together and shield nothing).
std::vector<bool> must_be_missed(const Chart& chart, const SongRow& row) {
  std::vector<bool> out;
  for (const ChartEntry& e : chart.entries) {
    bool alone = note_type(e) != kNotaTutorial;  // the tutorial note is tapped
    for (const ChartEntry& o : chart.entries) {
      if (note_type(o) == note_type(e) && o.t > e.t && (o.t - e.t) * row.velocidad < kShieldReach)
        alone = false;
    }
    out.push_back(alone);
  }
  return out;
}

// Frames whose boundaries land within half a percent of a frame of their slot on the game's
// clock, as a display-paced loop's do: each frame lasts within 1 % of the nominal length, and the
// jitter does not add up over the song.
std::vector<int64_t> jittered_frames(double fps, size_t n, uint64_t seed) {
  Random r(seed);
  const double nominal = 1000000.0 / fps;
  std::vector<int64_t> out;
  int64_t last_edge = 0;
  for (size_t k = 1; k <= n; ++k) {
    const auto edge = static_cast<int64_t>(
        std::llround(static_cast<double>(k) * nominal + r.uniform(-0.005, 0.005) * nominal));
    out.push_back(edge - last_edge);
    last_edge = edge;
  }
  return out;
}

struct Outcome {
  int notes = 0;
  int required = 0;           // notes that must be marked missed
  int marked = 0;             // notes marked missed
  int required_unmarked = 0;  // required but not marked
  bool ended = false;         // the play reached the results screen
};

double judged(Entity& n) {
  return n.type() == kNota2 ? static_cast<Nota2&>(n).activo2 : static_cast<PlainNote&>(n).activo;
}

// The platform's sound heard lead_ms after its frame, and the player's offsets.
struct Latency {
  double lead_ms = 0;
  TimingSettings offsets;
};

Outcome play_untapped(const SongRow& row, std::vector<int64_t> frames, Latency latency = {}) {
  std::string error;
  const std::string text = chart_text(row);
  const auto chart = parse_chart(text, &error);
  EXPECT_TRUE(chart) << error;
  if (!chart) return {};
  const std::vector<bool> required = must_be_missed(*chart, row);

  TestGame tg({}, std::move(frames), "untapped");
  tg.write_chart(std::string(row.chart), text);
  int last_t = 0;
  for (const ChartEntry& e : chart->entries) last_t = std::max(last_t, e.t);
  // Long enough for the last note to reach the lane sink.
  tg.song_length(row.cancion, arrival_seconds(row, last_t) + 3);
  tg.audio().set_lead_us(static_cast<int64_t>(latency.lead_ms * 1000));
  tg.start();
  tg.game->timing = latency.offsets;
  IniciarCancion(*tg.game, row);
  tg.frame();  // the play screen has started: every note exists, in chart order per type
  {
    // Still in step: the first note of the chart reaches the hit line when its onset is heard,
    // less the audio offset.
    const Entity* first = tg.rt().first(note_type(chart->entries[0]));
    const auto* backing = tg.audio().find(row.pista);
    EXPECT_TRUE(first && backing);
    if (first && backing) {
      const double heard_s = static_cast<double>(backing->pos_us - tg.audio().lead_us()) / 1e6;
      const double speed = row.velocidad * row.desired_fps;
      EXPECT_NEAR(
          heard_s + (play::kButtonY - first->y) / speed,
          arrival_seconds(row, chart->entries[0].t) + latency.offsets.audio_offset_ms / 1000, 2e-6);
    }
  }

  // Which chart entry each note is, by type and creation order.
  std::map<uint64_t, size_t> entry_of;
  std::map<int, std::vector<size_t>> entries_by_type;
  for (size_t i = 0; i < chart->entries.size(); ++i)
    entries_by_type[note_type(chart->entries[i])].push_back(i);
  for (const auto& by_type : entries_by_type) {
    const std::vector<size_t>& list = by_type.second;
    size_t k = 0;
    tg.rt().for_each(by_type.first, [&](Entity& e) { entry_of[e.serial()] = list.at(k++); });
    EXPECT_EQ(k, list.size());
  }

  Outcome out;
  out.notes = static_cast<int>(chart->entries.size());
  std::vector<bool> marked(chart->entries.size(), false);
  const int guitar = row.guitarras;
  InputFrame halt_tap;
  for (int f = 0; f < 20000 && tg.rt().screen().name == "room3"; ++f) {
    // The guitar is made audible before every frame, as a hit would: a miss must mute it.
    tg.audio().set_gain(guitar, 1);
    InputFrame in;
    if (tg.G().pause == 1) {
      const Rect r = tg.rt().world_shape(*tg.rt().first(kCilindro));
      in = TestGame::down(0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    }
    tg.frame(in);
    bool missed_now = false;
    for (int type : {kNota, kNota2, kNota3}) {
      tg.rt().for_each(type, [&](Entity& e) {
        const size_t i = entry_of.at(e.serial());
        if (judged(e) == 0 && !marked[i]) {
          marked[i] = true;
          missed_now = true;
        }
      });
    }
    if (missed_now && tg.rt().screen().name == "room3") {
      const auto* g = tg.audio().find(guitar);
      EXPECT_TRUE(g && g->gain == 0) << "a miss left the guitar audible at frame " << f;
    }
  }
  out.ended = tg.rt().screen().name == "RoomResumen";
  for (size_t i = 0; i < marked.size(); ++i) {
    out.required += required[i];
    out.marked += marked[i];
    out.required_unmarked += required[i] && !marked[i];
  }
  return out;
}

class UntappedSongs : public ::testing::TestWithParam<int> {};

TEST_P(UntappedSongs, EveryLoneNoteIsMarkedMissedAtTheDefaultFrameAndNearlyAllUnderJitter) {
  const SongRow& row = *find_song(GetParam());
  const Outcome plain = play_untapped(row, {});
  EXPECT_TRUE(plain.ended);
  EXPECT_GT(plain.required, plain.notes / 2);  // the rule below is about most of the song
  EXPECT_EQ(plain.required_unmarked, 0);
  EXPECT_LE(plain.marked, plain.notes);

  const size_t frames = static_cast<size_t>(arrival_seconds(row, 4300) * row.play_fps) + 400;
  for (uint64_t seed : {1, 2}) {
    SCOPED_TRACE(seed);
    const Outcome jittered = play_untapped(row, jittered_frames(row.play_fps, frames, seed));
    EXPECT_TRUE(jittered.ended);
    EXPECT_LE(jittered.required_unmarked, 2);
    std::printf("song %d, jitter seed %d: %d of %d notes marked missed (%d must be)\n", row.cancion,
                static_cast<int>(seed), jittered.marked, jittered.notes, jittered.required);
  }
  std::printf("song %d, default frame: %d of %d notes marked missed (%d must be)\n", row.cancion,
              plain.marked, plain.notes, plain.required);
}

TEST(UntappedSongsInStep, TheFastestSongsMarkEveryLoneNoteWhateverTheLatencyAndOffsets) {
  // The chart shifted for the platform's lead and the audio offset, and the judged shape for the
  // input offset, by parts of a tick: every lone note is still found in the last 20 units.
  const Latency cases[] = {{45, {13, -7}}, {21, {-60, 25}}, {0, {0, 10}}, {33, {0, 0}}};
  for (const int song : {4, 8}) {
    for (const Latency& l : cases) {
      SCOPED_TRACE("song " + std::to_string(song) + " lead " + std::to_string(l.lead_ms) +
                   " audio " + std::to_string(l.offsets.audio_offset_ms) + " input " +
                   std::to_string(l.offsets.input_offset_ms));
      const Outcome o = play_untapped(*find_song(song), {}, l);
      EXPECT_TRUE(o.ended);
      EXPECT_EQ(o.required_unmarked, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, UntappedSongs,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100),
                         [](const auto& info) { return "song" + std::to_string(info.param); });

}  // namespace
}  // namespace tf
