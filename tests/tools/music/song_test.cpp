/*
 * Checks the music generator from its plan down to its finished sound. The fixture's chart and
 * style go through arrange for the timing tests and through make_song for the determinism and
 * level tests. The meters, limiter and codec those results depend on are tested separately on
 * synthetic sines, whose correct readings can be worked out by hand. A last test decodes the built
 * click recordings and is skipped when no sounds directory exists. The tests share helpers but no
 * state, so they can run in any order.
 */
#include "tools/music/song.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/tools/music/fixture.hpp"
#include "tools/music/arrangement.hpp"
#include "tools/music/loudness.hpp"
#include "tools/music/master.hpp"
#include "tools/music/ogg_io.hpp"

namespace tf::music {
namespace {

using testing::fixture_chart;
using testing::fixture_style;
using testing::kRow;

// Averages the squared samples over [from, to), so a full-scale sine reads about -3 dB, not 0. The
// 1e-30 term makes pure silence read -300 dB instead of minus infinity, which keeps differences
// between two readings finite. The range must be non-empty and lie inside the vector.
double rms_db(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
  return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

TEST(Arrangement, GridFollowsTheChartAndTheEndingFollowsTheLastNote) {
  const Chart chart = fixture_chart();
  const Style style = fixture_style();
  const Arrangement a = arrange(chart, kRow, style);
  // With 30 ticks a second and 120 bpm this is 60 * 30 / 120 = 15 ticks. Beat 1 is then tick 45,
  // which arrives at (45 + 36) / 30 = 2.7 s, half a second after beat 0.
  const double ticks_per_beat = 60.0 * kRow.desired_fps / chart.bpm;
  // Negative beats matter too: the grid has to extend back before the chart's first beat to cover
  // the intro.
  for (int k : {-2, 0, 1, 7, 13}) {
    EXPECT_NEAR(a.grid.beat_time(k), arrival_seconds(kRow, chart.first_beat + k * ticks_per_beat),
                1e-9);
    // A beat is four steps, so every fourth step must land on a beat.
    EXPECT_NEAR(a.grid.step_time(4L * k), a.grid.beat_time(k), 1e-9);
  }
  // Tick 165 is the fixture's last entry and arrives at (165 + 36) / 30 = 6.7 s. The final chord
  // may fall on that note or up to one beat (0.5 s) later, but not before it.
  const double last = arrival_seconds(kRow, 165);
  EXPECT_NEAR(a.last_note, last, 1e-9);
  EXPECT_GE(a.final_time, last - 1e-3);
  EXPECT_LE(a.final_time, last + a.grid.beat);
  EXPECT_NEAR(a.end, last + kTailSeconds, 1e-9);
  EXPECT_EQ(a.frames, seconds_to_frames(a.end));
  // Beat 0 is 2.2 s in: the bar before it is whole (the intro), the one before that is cut
  // off by the start and only counts in.
  ASSERT_GE(a.bars.size(), 3u);
  // With four-beat bars of 2 s, bar -1 starts at 0.2 s and bar -2 at -1.8 s, so bar -2 is the
  // first with any part inside the song.
  EXPECT_EQ(a.bars[0].bar, -2);
  EXPECT_TRUE(a.bars[0].count_in);
  EXPECT_EQ(a.bars[1].section, style.intro);
  EXPECT_EQ(a.bars[2].section, style.form[0]);
}

TEST(Song, SameSourcesGiveTheSameBytesAndTheSeedChangesThem) {
  const Chart chart = fixture_chart();
  const Style style = fixture_style();
  // Compares encoded files rather than samples, so anything variable that the encoder writes would
  // also fail the test. The second argument stays the same from call to call, leaving the style as
  // the only input that differs.
  auto bytes = [&](const Style& s) {
    const Song song = make_song(chart, kRow, s);
    return std::pair{encode_ogg(song.backing, "b"), encode_ogg(song.lead, "l")};
  };
  const auto first = bytes(style);
  const auto second = bytes(style);
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  Style reseeded = style;
  reseeded.seed += 1;
  // Only the backing is required to change with the seed; nothing is asserted about the lead.
  EXPECT_NE(bytes(reseeded).first, first.first);
}

TEST(Song, LevelsAndEnding) {
  const Song song = make_song(fixture_chart(), kRow, fixture_style());
  // Equal lengths let the two tracks be played side by side, frame for frame.
  EXPECT_EQ(song.backing.size(), song.lead.size());
  EXPECT_NEAR(integrated_loudness(song.backing), kBackingLufs, 0.1);
  EXPECT_LE(peak_of(song.backing), db_to_gain(kCeilingDb) + 1e-6);
  EXPECT_LE(peak_of(song.lead), db_to_gain(kCeilingDb) + 1e-6);
  EXPECT_NEAR(song.balance.lead_over_backing_db, fixture_style().lead_level, 0.2);
  // The closing chord rings after the last note, then fades to silence instead of stopping.
  const auto hit = static_cast<std::size_t>(seconds_to_frames(song.arrangement.final_time));
  // The windows below are counted in frames: 22050 is half a second at 44.1 kHz and 441 is 10 ms.
  const std::size_t n = song.backing.size();
  EXPECT_GT(rms_db(song.backing.l, hit, hit + 22050), -30.0);
  // This lower bound gives the next check its meaning: the tail must still be audible here for a
  // further 30 dB drop to show a fade.
  EXPECT_GT(rms_db(song.backing.l, n - 44100, n - 22050), -60.0);
  EXPECT_LT(rms_db(song.backing.l, n - 441, n), rms_db(song.backing.l, n - 44100, n - 22050) - 30);
}

// The level is the sine's peak, not its RMS. The length is cut down to whole frames, so a caller
// that needs an exact count has to resize the result.
std::vector<float> sine(double hz, double dbfs, double seconds) {
  std::vector<float> v(static_cast<std::size_t>(seconds * kSampleRate));
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<float>(db_to_gain(dbfs) * std::sin(2 * kPi * hz * i / kSampleRate));
  }
  return v;
}

// The filters are computed from the sample rate, so the one rate with published values serves to
// check the derivation. The high-pass numerators are not compared.
TEST(Loudness, KWeightingMatchesThePublished48kCoefficients) {
  auto [shelf, hp] = k_weighting(48000.0);
  EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-9);
  EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-9);
  EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-9);
  EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-9);
  EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-9);
  EXPECT_NEAR(hp.a1, -1.99004745483398, 1e-9);
  EXPECT_NEAR(hp.a2, 0.99007225036621, 1e-9);
}

TEST(Loudness, KnownSignals) {
  const std::vector<float> silence(static_cast<std::size_t>(5 * kSampleRate), 0.0f);
  struct Case {
    const char* name;
    std::vector<float> left, right;
    double lufs;
  };
  // 20 dB down is 1/100 of the power, which is where the 0.01 in the expected value comes from.
  std::vector<float> loud_then_quiet = sine(1000, -20, 10);
  const std::vector<float> quiet = sine(1000, -40, 10);
  loud_then_quiet.insert(loud_then_quiet.end(), quiet.begin(), quiet.end());
  std::vector<float> with_silence = sine(1000, -20, 5);
  with_silence.insert(with_silence.end(), silence.begin(), silence.end());
  const std::vector<float> mute_right(loud_then_quiet.size(), 0.0f);
  // Expected values count 400 ms blocks starting every 100 ms. Five loud seconds hold 47 whole
  // blocks, and the three straddling ones add 0.75 + 0.5 + 0.25, so 48.5 blocks of energy are
  // averaged over 50: about -20.13. Ten loud seconds give 97 + 3 blocks in the same way, with the
  // quiet part adding its 1/100 share to the straddling ones: about -20.07.
  const Case cases[] = {
      {"full-scale 1 kHz in one channel", sine(1000, 0, 5),
       std::vector<float>(static_cast<std::size_t>(5 * kSampleRate), 0.0f), -3.01},
      {"-20 dBFS 1 kHz in both channels", sine(1000, -20, 5), sine(1000, -20, 5), -20.0},
      // The three blocks straddling a change hold 3/4, 1/2 and 1/4 of a loud block and pass
      // the gates; the blocks wholly after it do not.
      {"silence is gated out", with_silence, with_silence, -20.0 + 10 * std::log10(48.5 / 50)},
      {"a part 20 dB down is under the relative gate", loud_then_quiet, loud_then_quiet,
       -20.0 + 10 * std::log10((97 + 0.75 + 0.5 + 0.25 + 0.01 * (0.25 + 0.5 + 0.75)) / 100)},
      // The K-weighting's response at 10 kHz is 3.355 dB above its response at 1 kHz.
      {"the high shelf lifts 10 kHz", sine(10000, -20, 5), sine(10000, -20, 5), -20.0 + 3.355},
  };
  for (const Case& c : cases) {
    Stereo s;
    s.l = c.left;
    s.r = c.right;
    EXPECT_NEAR(integrated_loudness(s), c.lufs, 0.02) << c.name;
  }
  Stereo nothing;
  nothing.l = nothing.r = silence;
  // With every block gated out there is nothing to average, so the result is infinite rather than
  // some very low number.
  EXPECT_TRUE(std::isinf(integrated_loudness(nothing)));
}

TEST(Master, LimiterHoldsTheCeilingAndLevelReachesTheTarget) {
  Stereo s;
  s.l = sine(220, -6, 4);
  s.r = s.l;
  for (std::size_t i = 20000; i < s.size(); i += 9000) s.l[i] = s.r[i] = 1.5f;  // spikes
  // limit works in place, so it gets a copy; s keeps its spikes for the comparison and for
  // master_to below.
  Stereo limited = s;
  limit(limited, db_to_gain(-1.0));
  EXPECT_LE(peak_of(limited), db_to_gain(-1.0));
  // Away from the spikes the signal is untouched.
  EXPECT_FLOAT_EQ(limited.l[1000], s.l[1000]);
  // The returned loudness and a fresh measurement of s are both checked, so the function cannot
  // report a level the audio does not have.
  const double reached = master_to(s, -14.0, -1.0);
  EXPECT_NEAR(reached, -14.0, 0.05);
  EXPECT_NEAR(integrated_loudness(s), -14.0, 0.05);
  EXPECT_LE(peak_of(s), db_to_gain(-1.0));
}

TEST(Ogg, DecodesToTheFramesEncoded) {
  for (std::size_t frames : {std::size_t{1000}, std::size_t{2 * kSampleRate + 123}}) {
    Stereo s;
    s.l = sine(440, -6, static_cast<double>(frames) / kSampleRate);
    // Dividing by the rate and multiplying back can truncate to one frame short; the resize
    // restores the exact count.
    s.l.resize(frames);
    s.r = sine(660, -12, static_cast<double>(frames) / kSampleRate);
    s.r.resize(frames);
    std::string error;
    auto d = decode_ogg(encode_ogg(s, "t"), &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->channels, 2);
    EXPECT_EQ(d->sample_rate, kSampleRate);
    // Must be fatal: the loop below indexes the decoded audio up to this count.
    ASSERT_EQ(d->audio.size(), frames);
    // Lossy, but the same signal: the difference is far below it.
    double diff = 0, sig = 0;
    // The right channel differs from the left in pitch and level, so swapped channels would fail
    // here as well. The -15 dB limit allows an error of about 3% of the signal's energy.
    for (std::size_t i = 0; i < frames; ++i) {
      diff += std::pow(d->audio.r[i] - s.r[i], 2);
      sig += std::pow(s.r[i], 2);
    }
    EXPECT_LT(10 * std::log10(diff / sig), -15.0) << frames;
  }
}

// The recordings the build made: the two clicks, short and different. (Every song row's pair is
// checked, with the mixer's play of it, in tests/platform/common/song_mix_test.cpp.)
std::filesystem::path sounds_dir() {
  return std::filesystem::path(TRIFRET_ASSETS_DIR) / "sounds";
}

// Failures are recorded without stopping the test, and an empty Stereo comes back, so the caller's
// size checks fail too instead of a missing value being dereferenced.
Stereo load_sound(const std::filesystem::path& p) {
  std::string error;
  auto bytes = read_file(p, &error);
  EXPECT_TRUE(bytes) << error;
  auto d = bytes ? decode_ogg(*bytes, &error) : std::nullopt;
  EXPECT_TRUE(d) << p << ": " << error;
  return d ? d->audio : Stereo{};
}

TEST(Recordings, ClicksAreShortCrispAndDifferent) {
  // Only a missing directory skips the test; a missing file inside it is a failure.
  if (!std::filesystem::exists(sounds_dir())) GTEST_SKIP() << "no generated sounds";
  const Stereo play = load_sound(sounds_dir() / "snd_Play.ogg");
  const Stereo next = load_sound(sounds_dir() / "snd_next.ogg");
  for (const Stereo* click : {&play, &next}) {
    EXPECT_GT(click->size(), 1000u);
    EXPECT_LT(click->size(), static_cast<std::size_t>(kSampleRate / 4));
    EXPECT_GT(peak_of(*click), 0.3f);
    EXPECT_LT(peak_of(*click), 1.0f);
    EXPECT_GT(energy_share_above(*click, 1000.0), 0.5);  // a tick, not a thump
  }
  // Length stands in for content here: two different clicks of equal length would fail.
  EXPECT_NE(play.size(), next.size());
}

}  // namespace
}  // namespace tf::music
