// Our mixer on small generated recordings: rendered by hand (as a device would) and from a thread
// of its own (on SDL's sound drivers: tests/platform/desktop/). A frame's calls take effect when it
// is committed (the frame loop's end_frame); the output comes out of the limiter's delay line.
#include "platform/common/mixer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "core/volumes.hpp"
#include "platform/common/guarded_vorbis.h"
#include "platform/common/ogg_length.hpp"
#include "tests/platform/common/ogg_fixture.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
constexpr int kRate = 44100;
constexpr long kToneFrames = 11025;  // a quarter of a second

class MixerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("trifret_mixer_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ASSERT_TRUE(testing::write_tone_ogg(dir_ / "tone.ogg", kRate, 2, kToneFrames));
    ASSERT_TRUE(testing::write_tone_ogg(dir_ / "mono22k.ogg", 22050, 1, kToneFrames / 2));
    ASSERT_TRUE(testing::write_tone_ogg(dir_ / "second.ogg", kRate, 2, kRate));
    ASSERT_TRUE(testing::write_tone_ogg(dir_ / "long.ogg", kRate, 2, kRate * 30));
    std::FILE* f = std::fopen((dir_ / "garbage.ogg").string().c_str(), "wb");
    std::fputs("not a recording", f);
    std::fclose(f);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  void SetUp() override {
    m_.register_sound(1, (dir_ / "tone.ogg").string());
    m_.register_sound(2, (dir_ / "tone.ogg").string());
    m_.register_sound(3, (dir_ / "mono22k.ogg").string());
    m_.register_sound(4, (dir_ / "garbage.ogg").string());
    m_.register_sound(5, (dir_ / "missing.ogg").string());
  }

  // Renders n frames as a device would; returns the peak level.
  float render(long n) {
    float peak = 0;
    std::vector<float> buf(Mixer::kChunkFrames * 2);
    while (n > 0) {
      const int k = static_cast<int>(std::min<long>(n, Mixer::kChunkFrames));
      m_.render(buf.data(), k);
      for (int i = 0; i < k * 2; ++i) peak = std::max(peak, std::abs(buf[i]));
      n -= k;
    }
    return peak;
  }

  static fs::path dir_;
  Mixer m_{kRate};
};
fs::path MixerTest::dir_;

TEST_F(MixerTest, PlaysToItsRealLengthInRenderedSamples) {
  m_.play(1, 10);
  EXPECT_TRUE(m_.is_playing(1));  // from play() on, before any sample
  m_.commit();
  EXPECT_GT(render(kToneFrames - 512), 0.3f);
  EXPECT_TRUE(m_.is_playing(1));
  render(512);
  EXPECT_FALSE(m_.is_playing(1));
  render(m_.output_delay_frames());  // its last samples leave the limiter
  EXPECT_EQ(render(512), 0.0f);
}

TEST_F(MixerTest, OtherRatesAndMonoAreResampledToTheDevice) {
  // Half the frames at half the rate: the same quarter second, on both channels.
  m_.play(3, 10);
  m_.commit();
  std::vector<float> buf(1024);
  m_.render(buf.data(), 512);
  float diff = 0, peak = 0;
  for (int i = 0; i < 512; ++i) {
    diff = std::max(diff, std::abs(buf[i * 2] - buf[i * 2 + 1]));
    peak = std::max(peak, std::abs(buf[i * 2]));
  }
  EXPECT_EQ(diff, 0.0f);
  EXPECT_GT(peak, 0.3f);
  render(kToneFrames - 1024 - 512);
  EXPECT_TRUE(m_.is_playing(3));
  render(1024 + 512);
  EXPECT_FALSE(m_.is_playing(3));
}

TEST_F(MixerTest, PausedRecordingsStillCountAsPlayingAndResumeWhereTheyWere) {
  m_.play(1, 10);
  m_.play(2, 10);
  m_.commit();
  render(kToneFrames / 2);
  m_.pause(1);
  m_.commit();
  render(kToneFrames * 4);
  EXPECT_TRUE(m_.is_playing(1));
  EXPECT_FALSE(m_.is_playing(2));
  m_.resume_all();
  m_.commit();
  render(kToneFrames / 2 - 512);
  EXPECT_TRUE(m_.is_playing(1));
  render(1024);
  EXPECT_FALSE(m_.is_playing(1));
}

TEST_F(MixerTest, PauseAndGainApplyToStartsNotYetCommitted) {
  // The play screen starts the lead track and silences it in the same frame: it begins silent,
  // with no glide down from full gain.
  m_.play(1, 10);
  m_.set_gain(1, 0);
  m_.commit();
  EXPECT_EQ(render(2048), 0.0f);
  EXPECT_TRUE(m_.is_playing(1));
  m_.set_gain(1, 1);
  m_.commit();
  EXPECT_GT(render(512), 0.3f);

  m_.stop_all();
  m_.play(2, 10);
  m_.pause(2);
  m_.commit();
  render(m_.output_delay_frames());
  EXPECT_EQ(render(kToneFrames * 2), 0.0f);
  EXPECT_TRUE(m_.is_playing(2));
  m_.resume_all();
  m_.commit();
  EXPECT_GT(render(512), 0.3f);
}

TEST_F(MixerTest, GainGlidesOverAFewMillisecondsOnEveryInstanceAndNewOnesStartAtOne) {
  m_.play(1, 10);
  m_.commit();
  render(1024);
  m_.play(1, 10);
  m_.commit();
  render(512);
  m_.set_gain(1, 0);
  m_.commit();
  const int ramp = m_.gain_ramp_frames();
  EXPECT_GE(ramp, kRate * 2 / 1000);  // a few milliseconds, well inside a frame
  EXPECT_LE(ramp, kRate * 8 / 1000);
  // Down, not off: still sounding half way through the glide, silent once it is over.
  render(m_.output_delay_frames());
  EXPECT_GT(render(ramp / 2), 0.2f);
  render(ramp / 2 + 1);
  EXPECT_EQ(render(512), 0.0f);
  m_.play(1, 10);
  m_.commit();
  EXPECT_GT(render(512), 0.3f);
}

TEST_F(MixerTest, StopAllEndsEverythingAtOnce) {
  m_.play(1, 10);
  m_.play(2, 10);
  m_.commit();
  render(512);
  m_.pause(2);
  m_.play(1, 10);  // still pending
  m_.stop_all();
  EXPECT_FALSE(m_.is_playing(1));
  EXPECT_FALSE(m_.is_playing(2));
  m_.commit();
  render(m_.output_delay_frames());
  EXPECT_EQ(render(1024), 0.0f);
}

// A device that asks for `block` frames each block's duration from t0 on (microseconds of the
// frame clock), and plays each block latency_us after asking for it.
struct SimDevice {
  Mixer& m;
  int block;
  double t0_us;
  double latency_us;
  int64_t asked = 0;
  std::vector<float> played;  // left channel of everything it played

  double next_ask() const { return t0_us + static_cast<double>(asked) * 1e6 / kRate; }
  void run_until(double us) {
    std::vector<float> buf(static_cast<size_t>(block) * 2);
    while (next_ask() <= us) {
      m.render(buf.data(), block, next_ask() + latency_us);
      for (int i = 0; i < block; ++i) played.push_back(buf[static_cast<size_t>(i) * 2]);
      asked += block;
    }
  }
  // First output sample at or after `from` that is not silent.
  int64_t first_sound(int64_t from = 0) const {
    for (auto i = static_cast<size_t>(from); i < played.size(); ++i)
      if (std::abs(played[i]) > 1e-3f) return static_cast<int64_t>(i);
    return -1;
  }
};

TEST_F(MixerTest, AFramesCallsAreHeardTheLeadAfterItBeganWhateverTheDeviceDoes) {
  struct Case {
    int block;
    double phase_us;  // of the device's requests against the frame
    double latency_us;
  };
  const Case cases[] = {
      {512, 0, 11610}, {512, 7000, 11610}, {256, 1234, 5805}, {1024, 9999, 40000}, {441, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.block) + " phase " + std::to_string(c.phase_us));
    Mixer m(kRate);
    m.register_sound(1, (dir_ / "tone.ogg").string());
    m.schedule(c.latency_us, c.block);
    SimDevice dev{m, c.block, c.phase_us, c.latency_us, 0, {}};
    const double frame = 300000;
    dev.run_until(frame);
    m.begin_frame(frame);
    m.play(1, 10);
    dev.run_until(frame + 4000);  // the frame's work
    m.end_frame();
    dev.run_until(frame + 400000);
    EXPECT_EQ(m.late_calls(), 0);
    const double sample_us = 1e6 / kRate;
    const auto start = m.start_frame(1);
    ASSERT_GE(start, 0);
    EXPECT_NEAR(*m.clock().heard_at(start + m.output_delay_frames()) - frame,
                static_cast<double>(m.lead_us()), sample_us);
    // The tone (a sine from 0) is heard from its second sample on.
    const int64_t heard = dev.first_sound();
    ASSERT_GE(heard, 0);
    EXPECT_NEAR(*m.clock().heard_at(heard) - frame, static_cast<double>(m.lead_us()),
                2 * sample_us);
    // A frame's calls must reach the device in time: the lead covers the latency, a block and
    // the frame's work.
    EXPECT_GE(static_cast<double>(m.lead_us()),
              c.latency_us + c.block * sample_us + Mixer::kFrameWorkUs);
  }
}

TEST_F(MixerTest, AFrameThatEndsBeforeTheDevicesFirstRequestIsStillHeardOnTime) {
  // A song started from the command line: its first frame may end before the device has asked
  // for anything, so before the mixer knows when the device plays what.
  Mixer m(kRate);
  m.register_sound(1, (dir_ / "tone.ogg").string());
  m.schedule(11610, 512);
  m.begin_frame(1000);
  m.play(1, 10);
  m.end_frame();
  SimDevice dev{m, 512, 3000, 11610, 0, {}};
  dev.run_until(300000);
  ASSERT_GE(m.start_frame(1), 0);
  EXPECT_NEAR(*m.clock().heard_at(m.start_frame(1) + m.output_delay_frames()) - 1000,
              static_cast<double>(m.lead_us()), 1e6 / kRate);
  EXPECT_EQ(m.late_calls(), 0);
}

TEST_F(MixerTest, APauseLastsExactlyTheFramesBetweenItsCallAndTheResume) {
  for (int block : {128, 512, 1000}) {
    SCOPED_TRACE(block);
    Mixer m(kRate);
    m.register_sound(1, (dir_ / "second.ogg").string());
    m.schedule(11610, block);
    SimDevice dev{m, block, 0, 11610, 0, {}};
    dev.run_until(100000);
    const double frames[] = {133333, 233333, 533333};  // play, pause, resume
    m.begin_frame(frames[0]);
    m.play(1, 10);
    m.end_frame();
    dev.run_until(frames[1]);
    m.begin_frame(frames[1]);
    m.pause(1);
    m.end_frame();
    dev.run_until(frames[2]);
    m.begin_frame(frames[2]);
    m.resume_all();
    m.end_frame();
    dev.run_until(900000);
    // The longest run of silence after the start is the pause, to the sample.
    const auto first = static_cast<size_t>(dev.first_sound());
    size_t longest = 0, run = 0;
    for (size_t i = first; i < dev.played.size(); ++i) {
      run = dev.played[i] == 0.0f ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_NEAR(static_cast<double>(longest), (frames[2] - frames[1]) * kRate / 1e6, 2);
    // And it goes on from where it was: it has played all but the pause since it began.
    const double since_start =
        (*m.clock().heard_at(dev.asked + m.output_delay_frames()) - frames[0] - m.lead_us()) / 1e6;
    EXPECT_NEAR(m.played_seconds(1), since_start - (frames[2] - frames[1]) / 1e6, 0.001);
  }
}

TEST_F(MixerTest, ARecordingKeepsInStepWithTheFrameClockWhateverTheDeviceDoes) {
  // The device stalls for a while mid-song, or its clock runs a little fast or slow against the
  // frame clock: the music stays where the frame clock says, to the millisecond.
  struct Case {
    const char* what;
    double stall_us;  // once, after a second
    double rate;      // the device's samples per second of the frame clock, over its own
  };
  const Case cases[] = {
      {"a 35 ms stall", 35000, 1.0}, {"a 12 ms stall", 12000, 1.0}, {"a fast clock", 0, 1.0015},
      {"a slow clock", 0, 0.999},    {"both", 60000, 1.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mixer m(kRate);
    m.register_sound(1, (dir_ / "long.ogg").string());
    m.schedule(11610, 512);
    std::vector<float> buf(512 * 2);
    int64_t asked = 0;
    double heard = 100000, first_heard = -1;
    bool stalled = false;
    double worst = 0;
    for (int block = 0; block < 20 * kRate / 512; ++block) {
      if (block == 4) {
        m.begin_frame(heard - 11610);
        m.play(1, 10);
        m.end_frame();
      }
      m.render(buf.data(), 512, heard);
      asked += 512;
      if (m.start_frame(1) >= 0 && first_heard < 0)
        first_heard = *m.clock().heard_at(m.start_frame(1) + m.output_delay_frames());
      heard += 512 * 1e6 / kRate / c.rate;
      if (!stalled && c.stall_us > 0 && block == 2 * kRate / 512) {
        heard += c.stall_us;  // nothing is heard for a while
        stalled = true;
      }
      // Where the recording is against where the frame clock has it, a second after the start
      // (once it has had time to catch up).
      if (block > 4 * kRate / 512 && first_heard > 0) {
        const double should =
            (*m.clock().heard_at(asked + m.output_delay_frames()) - first_heard) / 1e6;
        worst = std::max(worst, std::abs(m.played_seconds(1) - should));
      }
    }
    EXPECT_LT(worst, 0.002);
  }
}

TEST_F(MixerTest, AStartTooLateForItsSampleBeginsThatFarIntoItsRecordingAndIsCounted) {
  // The frame that starts a song ran long (a busy page, a first start that loads a lot): its
  // calls reach the device after their sample. The recording still lies where the frame meant it,
  // at once and for the rest of the song, not that much later.
  struct Case {
    double late_us;   // the frame's end after its calls' sample
    double delay_us;  // the start's own wait (delay_start)
  };
  const Case cases[] = {{4000, 0},   {20000, 0},      {50000, 0},
                        {205000, 0}, {30000, 100000}, {60000, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("late " + std::to_string(c.late_us) + " delay " + std::to_string(c.delay_us));
    Mixer m(kRate);
    m.register_sound(1, (dir_ / "long.ogg").string());
    m.schedule(11610, 512);
    SimDevice dev{m, 512, 0, 11610, 0, {}};
    const double frame = 100000;
    dev.run_until(frame);
    m.begin_frame(frame);
    m.play(1, 10);
    m.delay_start(1, static_cast<int64_t>(c.delay_us));
    const double frame_end = frame + static_cast<double>(m.lead_us()) + c.late_us;
    dev.run_until(frame_end);
    m.end_frame();
    const int64_t asked_at_end = dev.asked;
    // Where the recording is against where its frame meant it, right away and eight seconds on.
    const double meant_us = frame + static_cast<double>(m.lead_us()) + c.delay_us;
    const auto off_ms = [&] {
      const double heard = *m.clock().heard_at(dev.asked + m.output_delay_frames());
      return (m.played_seconds(1) - (heard - meant_us) / 1e6) * 1000;
    };
    dev.run_until(std::max(frame_end, meant_us) + 20000);
    EXPECT_NEAR(off_ms(), 0, 0.1);
    dev.run_until(frame_end + 8e6);
    EXPECT_NEAR(off_ms(), 0, 0.1);
    EXPECT_EQ(m.late_calls(), 1);
    // It says where its first sample lies, and it never sounded before the frame had ended.
    EXPECT_NEAR(*m.clock().heard_at(m.start_frame(1) + m.output_delay_frames()), meant_us,
                1e6 / kRate);
    EXPECT_GE(dev.first_sound(), asked_at_end);
  }
}

TEST_F(MixerTest, ADelayedStartBeginsThatMuchLaterAndSoundsMeanwhile) {
  m_.play(1, 10);
  m_.delay_start(1, 100000);  // 4410 frames
  m_.commit();
  EXPECT_TRUE(m_.is_playing(1));
  EXPECT_EQ(render(4410 + m_.output_delay_frames()), 0.0f);
  EXPECT_EQ(m_.start_frame(1), 4410);
  EXPECT_GT(render(512), 0.3f);
  // It ends its own length after it began.
  render(kToneFrames - 1024);
  EXPECT_TRUE(m_.is_playing(1));
  render(1024);
  EXPECT_FALSE(m_.is_playing(1));
}

TEST_F(MixerTest, AStartIntoARecordingPlaysItsRestAndAStopEndsOneSoundOnly) {
  m_.register_sound(6, (dir_ / "second.ogg").string());
  m_.play_from(6, 10, 500000);  // half way into a second
  m_.play(1, 10);
  m_.play_from(2, 10, 2000000);  // past its end: nothing
  EXPECT_FALSE(m_.is_playing(2));
  m_.commit();
  render(kRate / 2 - 1024);
  EXPECT_TRUE(m_.is_playing(6));
  render(2048);
  EXPECT_FALSE(m_.is_playing(6));

  m_.play(1, 10);
  m_.play(2, 10);
  m_.commit();
  render(512);
  const int64_t began = m_.last_starts().at(1);
  m_.play(1, 10);  // still to start
  m_.stop(1);
  EXPECT_FALSE(m_.is_playing(1));
  EXPECT_TRUE(m_.is_playing(2));
  m_.commit();
  render(1024);
  EXPECT_TRUE(m_.is_playing(2));
  EXPECT_EQ(m_.last_starts().at(1), began);  // the start to come never came
  EXPECT_GT(render(1024), 0.1f);             // sound 2 goes on
}

TEST_F(MixerTest, TheSumOfLoudRecordingsIsLimitedBelowFullScaleAndAQuietOneLeftAsItIs) {
  // Four tones of 0.5 on top of each other would reach 2.0.
  for (int k = 0; k < 4; ++k) m_.play(1, 10);
  m_.commit();
  EXPECT_LT(render(kToneFrames / 2), 0.9f);
  EXPECT_LT(m_.limiter_min_gain(), 0.5);
  m_.stop_all();
  m_.commit();
  render(kToneFrames);

  Mixer alone(kRate), reference(kRate);
  alone.register_sound(1, (dir_ / "tone.ogg").string());
  alone.play(1, 10);
  alone.commit();
  std::vector<float> out(4096 * 2);
  alone.render(out.data(), 4096);
  EXPECT_EQ(alone.limiter_min_gain(), 1.0);
  // Bit for bit the decoded tone, delayed.
  int error = 0;
  stb_vorbis* dec = tf_vorbis_open_filename((dir_ / "tone.ogg").string().c_str(), &error);
  ASSERT_NE(dec, nullptr);
  std::vector<float> tone(4096 * 2);
  stb_vorbis_get_samples_float_interleaved(dec, 2, tone.data(), 4096 * 2);
  stb_vorbis_close(dec);
  const int d = alone.output_delay_frames();
  for (int i = 0; i < 4096 - d; ++i) ASSERT_EQ(out[(i + d) * 2], tone[i * 2]) << i;
}

TEST_F(MixerTest, UnplayableRecordingsEndAsTheyStart) {
  for (int id : {4, 5, 99}) {
    m_.play(id, 10);
    EXPECT_FALSE(m_.is_playing(id)) << id;
  }
}

TEST_F(MixerTest, CraftedCommentHeadersAreRefusedWithoutHarm) {
  // A real recording whose comment header (after "\x03vorbis": vendor length, vendor, comment
  // count) claims what the file cannot hold. Pages are not checksummed by the decoder.
  std::ifstream in(dir_ / "tone.ogg", std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t header = good.find("\x03vorbis");
  ASSERT_NE(header, std::string::npos);
  const size_t vendor_length = header + 7;
  const uint32_t vendor = static_cast<uint8_t>(good[vendor_length]) |
                          static_cast<uint8_t>(good[vendor_length + 1]) << 8;
  const size_t comment_count = vendor_length + 4 + vendor;
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"a vendor string of 2^31 - 1 bytes", vendor_length, 0x7fffffff},
      {"a comment count whose list size wraps to 8 bytes", comment_count, 0x20000001},
      {"a comment count no allocation can hold", comment_count, 0x7fffffff},
      {"a negative comment count", comment_count, 0xfffffff0},
  };
  int id = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    for (int k = 0; k < 4; ++k) bad[c.at + k] = static_cast<char>(c.value >> (8 * k));
    const fs::path file = dir_ / ("crafted" + std::to_string(id) + ".ogg");
    std::ofstream(file, std::ios::binary) << bad;
    m_.register_sound(id, file.string());
    m_.play(id, 10);
    EXPECT_FALSE(m_.is_playing(id));
    ++id;
  }
  // The good one still plays.
  m_.play(1, 10);
  EXPECT_TRUE(m_.is_playing(1));
}

TEST_F(MixerTest, ARecordingOfAnAbsurdSampleRateIsRefusedWithItsReason) {
  // The same recording with its identification header's rate changed (one said 1 Hz and played
  // its 6 s for 73 hours).
  std::ifstream in(dir_ / "tone.ogg", std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t rate_at = good.find("\x01vorbis") + 12;
  const struct {
    uint32_t hz;
    bool plays;
  } cases[] = {{1, false},     {7999, false},   {8000, true},
               {192000, true}, {192001, false}, {4000000000u, false}};
  int id = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    std::string f = good;
    for (int k = 0; k < 4; ++k) f[rate_at + k] = static_cast<char>(c.hz >> (8 * k));
    const fs::path file = dir_ / ("rate" + std::to_string(c.hz) + ".ogg");
    std::ofstream(file, std::ios::binary) << f;
    m_.register_sound(id, file.string());
    ::testing::internal::CaptureStderr();
    m_.play(id, 10);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_.is_playing(id), c.plays);
    EXPECT_EQ(ogg_vorbis_length_us(file) > 0, c.plays);
    if (!c.plays) {
      EXPECT_NE(said.find("a sample rate of " + std::to_string(c.hz) + " Hz"), std::string::npos)
          << said;
    }
    ++id;
  }
}

TEST_F(MixerTest, LengthReaderGivesTheLastPagesLengthAndNothingForAnImpossibleOne) {
  std::ifstream in(dir_ / "tone.ogg", std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t last_page = good.rfind("OggS");
  ASSERT_NE(last_page, std::string::npos);
  const struct {
    uint64_t granule;
    int64_t us;
  } cases[] = {
      {kToneFrames, kToneFrames * 1000000LL / kRate},
      {uint64_t{kRate} * 3600, 3600LL * 1000000},  // an hour: fine
      {~0ULL - 1, 0},                              // 2^64 - 2 samples: no real recording
      {uint64_t{1} << 62, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.granule);
    std::string f = good;
    for (int k = 0; k < 8; ++k) f[last_page + 6 + k] = static_cast<char>(c.granule >> (8 * k));
    std::ofstream(dir_ / "granule.ogg", std::ios::binary) << f;
    EXPECT_EQ(ogg_vorbis_length_us(dir_ / "granule.ogg"), c.us);
  }
}

TEST_F(MixerTest, WhenAllVoicesSoundTheLeastImportantOldestGivesWay) {
  for (int i = 0; i < Mixer::kMaxVoices; ++i) {
    m_.register_sound(100 + i, (dir_ / "tone.ogg").string());
    m_.play(100 + i, i == 7 ? 1 : 5);
    if (i % 8 == 0) m_.commit();
  }
  m_.commit();
  render(512);
  m_.play(1, 0);  // less important than any: not played
  EXPECT_FALSE(m_.is_playing(1));
  m_.play(1, 5);  // takes the voice of the priority-1 one
  EXPECT_TRUE(m_.is_playing(1));
  EXPECT_FALSE(m_.is_playing(107));
  m_.play(2, 5);  // then the oldest of the priority-5 ones
  EXPECT_TRUE(m_.is_playing(2));
  EXPECT_FALSE(m_.is_playing(100));
  EXPECT_TRUE(m_.is_playing(101));
}

TEST_F(MixerTest, StartsOfOneFrameBeginOnTheSameSampleWhileTheDeviceRuns) {
  std::atomic<bool> run{true};
  std::thread device([&] {
    std::vector<float> buf(128 * 2);
    while (run) m_.render(buf.data(), 128);
  });
  for (int attempt = 0; attempt < 5; ++attempt) {
    m_.play(1, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the device renders meanwhile
    m_.play(2, 10);
    m_.commit();
    while (m_.start_frame(2) < 0) std::this_thread::yield();
    EXPECT_EQ(m_.start_frame(1), m_.start_frame(2));
    m_.stop_all();
  }
  run = false;
  device.join();
}

TEST_F(MixerTest, DrivenByAdvanceWithoutADevice) {
  m_.set_driven_by_advance(true);
  m_.play(1, 10);
  m_.advance(0);
  m_.advance(240000);  // 10584 frames
  EXPECT_TRUE(m_.is_playing(1));
  m_.advance(12000);
  EXPECT_FALSE(m_.is_playing(1));
}

TEST_F(MixerTest, StopEndsEveryInstanceOfOneSoundAndLeavesTheOthers) {
  m_.play(1, 10);
  m_.play(1, 10);
  m_.play(2, 10);
  m_.commit();
  render(1024);
  m_.stop(1);
  EXPECT_FALSE(m_.is_playing(1));
  EXPECT_TRUE(m_.is_playing(2));
  m_.commit();
  render(1024 + m_.output_delay_frames());
  const float with_two = render(1024);
  m_.stop(2);
  m_.commit();
  render(m_.output_delay_frames() + m_.gain_ramp_frames());
  EXPECT_GT(with_two, 0.3f);
  EXPECT_EQ(render(512), 0.0f);
  // Started and stopped in one frame: it never sounds.
  m_.play(1, 10);
  m_.stop(1);
  m_.commit();
  EXPECT_EQ(render(2048), 0.0f);
}

TEST_F(MixerTest, AVolumeScalesWhatTheMixerPlaysOfItsGroupAndFollowsTheGamesGains) {
  VolumeAudio v(m_, [](int id) { return id == 2 ? SoundGroup::kEffects : SoundGroup::kMusic; });
  const auto level = [&](int id) {
    v.play(id, 10);
    m_.commit();
    render(m_.output_delay_frames() + 256);
    const float peak = render(4096);
    v.stop_all();
    m_.commit();
    render(m_.output_delay_frames() + 512);
    return peak;
  };
  const float full = level(1);
  ASSERT_GT(full, 0.3f);
  v.set_volume(SoundGroup::kMusic, 0.5);
  EXPECT_NEAR(level(1) / full, 0.5, 0.02);
  EXPECT_NEAR(level(2) / full, 1, 0.02);  // another group: as recorded
  // A change reaches a sound already playing, times the game's own gain.
  v.play(1, 10);
  v.set_gain(1, 0.8);
  m_.commit();
  render(m_.output_delay_frames() + 256);
  EXPECT_NEAR(render(4096) / full, 0.4, 0.02);
  v.set_volume(SoundGroup::kMusic, 0.25);
  m_.commit();
  render(m_.output_delay_frames() + m_.gain_ramp_frames());
  EXPECT_NEAR(render(2048) / full, 0.2, 0.02);
  v.set_gain(1, 0);
  m_.commit();
  render(m_.output_delay_frames() + m_.gain_ramp_frames());
  EXPECT_EQ(render(512), 0.0f);
  // A start part way in (a song's preview) keeps to its group's volume too.
  v.stop_all();
  m_.commit();
  render(m_.output_delay_frames() + 512);
  v.play_from(1, 10, 50000);
  m_.commit();
  render(m_.output_delay_frames() + 256);
  EXPECT_NEAR(render(2048) / full, 0.25, 0.02);
}

}  // namespace
}  // namespace tf
