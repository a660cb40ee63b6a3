// Our mixer on small generated recordings: rendered by hand (as a device would), from a thread of
// its own, and on SDL's dummy sound driver in real time.
#include "platform/common/mixer.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/common/ogg_length.hpp"
#include "platform/desktop/sdl_audio.hpp"
#include "tests/desktop/ogg_fixture.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
constexpr int kRate = 44100;
constexpr long kToneFrames = 11025;  // a quarter of a second

// Writes the recordings once for the suite, then gives each test a fresh mixer with the same five
// ids. No device is attached: sound advances only when a test renders, so lengths can be checked
// to the sample.
class MixerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running side by side out of each other's files.
    dir_ = fs::temp_directory_path() / ("trifret_mixer_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ASSERT_TRUE(testing::write_tone_ogg(dir_ / "tone.ogg", kRate, 2, kToneFrames));
    // Half the frames at half the rate lasts as long as tone.ogg, about a quarter of a second.
    ASSERT_TRUE(testing::write_tone_ogg(dir_ / "mono22k.ogg", 22050, 1, kToneFrames / 2));
    ASSERT_TRUE(testing::write_tone_ogg(dir_ / "second.ogg", kRate, 2, kRate));
    std::FILE* f = std::fopen((dir_ / "garbage.ogg").string().c_str(), "wb");
    std::fputs("not a recording", f);
    std::fclose(f);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  void SetUp() override {
    m_.register_sound(1, (dir_ / "tone.ogg").string());
    // The same file under a second id, so that two recordings of equal length can be paused or
    // stopped separately.
    m_.register_sound(2, (dir_ / "tone.ogg").string());
    m_.register_sound(3, (dir_ / "mono22k.ogg").string());
    m_.register_sound(4, (dir_ / "garbage.ogg").string());
    m_.register_sound(5, (dir_ / "missing.ogg").string());
  }

  // Renders n frames as a device would; returns the peak level.
  float render(long n) {
    float peak = 0;
    // Two floats per frame, left and right interleaved, which is why the peak loop runs to k * 2.
    std::vector<float> buf(Mixer::kChunkFrames * 2);
    while (n > 0) {
      // Asks for at most kChunkFrames at a time, the buffer's size; the last round takes what
      // remains.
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
  // Renders 10513 of the 11025 frames; the 512 below then end the recording exactly.
  EXPECT_GT(render(kToneFrames - 512), 0.3f);
  EXPECT_TRUE(m_.is_playing(1));
  render(512);
  EXPECT_FALSE(m_.is_playing(1));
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
    // The mono source must reach both channels unchanged, so even the smallest difference counts.
    diff = std::max(diff, std::abs(buf[i * 2] - buf[i * 2 + 1]));
    peak = std::max(peak, std::abs(buf[i * 2]));
  }
  EXPECT_EQ(diff, 0.0f);
  EXPECT_GT(peak, 0.3f);
  // With the 512 frames above this makes 10001, 1024 short of the end. The next render goes 512
  // past it, which leaves room for rounding in the resampler.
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
  // Four times the full length: id 2 runs out, while the paused id 1 must not move.
  render(kToneFrames * 4);
  EXPECT_TRUE(m_.is_playing(1));
  EXPECT_FALSE(m_.is_playing(2));
  m_.resume_all();
  // Brings id 1 to 10512 of 11025 frames, so it still plays. Had it restarted on resuming, the
  // 1024 frames after this wouldn't finish it.
  render(kToneFrames / 2 - 512);
  EXPECT_TRUE(m_.is_playing(1));
  render(1024);
  EXPECT_FALSE(m_.is_playing(1));
}

TEST_F(MixerTest, PauseAndGainApplyToStartsNotYetCommitted) {
  // The play screen starts the lead track and silences it in the same frame.
  m_.play(1, 10);
  m_.set_gain(1, 0);
  m_.commit();
  // Zero gain silences but doesn't pause: the recording moves on and still counts as playing.
  EXPECT_EQ(render(2048), 0.0f);
  EXPECT_TRUE(m_.is_playing(1));
  m_.set_gain(1, 1);
  EXPECT_GT(render(512), 0.3f);

  m_.stop_all();
  m_.play(2, 10);
  m_.pause(2);
  m_.commit();
  // Twice the recording's length, so a pause lost at commit() would show as sound here and as an
  // ended recording below.
  EXPECT_EQ(render(kToneFrames * 2), 0.0f);
  EXPECT_TRUE(m_.is_playing(2));
  m_.resume_all();
  EXPECT_GT(render(512), 0.3f);
}

TEST_F(MixerTest, GainTakesEffectAtOnceOnEveryInstanceAndNewOnesStartAtOne) {
  m_.play(1, 10);
  m_.commit();
  render(1024);
  // A second instance of the same id while the first still sounds; the peak of 0 below needs both
  // silenced.
  m_.play(1, 10);
  m_.commit();
  render(512);
  m_.set_gain(1, 0);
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
  // At this point one start sounds, one is paused and one is pending, and stop_all() has to end
  // all three.
  m_.play(1, 10);  // still pending
  m_.stop_all();
  EXPECT_FALSE(m_.is_playing(1));
  EXPECT_FALSE(m_.is_playing(2));
  // A pending start that survived stop_all() would begin here.
  m_.commit();
  EXPECT_EQ(render(1024), 0.0f);
}

TEST_F(MixerTest, UnplayableRecordingsEndAsTheyStart) {
  // In turn a file that isn't a recording, a path with no file and an id that was not registered.
  // play() alone settles it, without commit() or rendering.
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
  // Skips the type byte and the six letters of "vorbis", 7 bytes in all.
  const size_t vendor_length = header + 7;
  // Reads the low two of the length's four little-endian bytes, enough for a vendor string shorter
  // than 65536 bytes.
  const uint32_t vendor = static_cast<uint8_t>(good[vendor_length]) |
                          static_cast<uint8_t>(good[vendor_length + 1]) << 8;
  // The count follows the 4-byte length field and the vendor string itself.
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
  // Starts well above the ids from SetUp, and each case gets an id and file of its own.
  int id = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    // Overwrites the field with the low byte first: 0x20000001 is stored as 01 00 00 20.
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

TEST_F(MixerTest, LengthReaderGivesTheLastPagesLengthAndNothingForAnImpossibleOne) {
  std::ifstream in(dir_ / "tone.ogg", std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The length comes from the last page's sample position, so that's the page to change.
  const size_t last_page = good.rfind("OggS");
  ASSERT_NE(last_page, std::string::npos);
  // An impossible position gives 0 microseconds. The first case keeps the true value: 11025 frames
  // at 44100 per second are 250000.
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
    // In an Ogg page header the 64-bit granule position starts at byte 6, after "OggS", the
    // version and the flags, low byte first.
    for (int k = 0; k < 8; ++k) f[last_page + 6 + k] = static_cast<char>(c.granule >> (8 * k));
    std::ofstream(dir_ / "granule.ogg", std::ios::binary) << f;
    EXPECT_EQ(ogg_vorbis_length_us(dir_ / "granule.ogg"), c.us);
  }
}

TEST_F(MixerTest, WhenAllVoicesSoundTheLeastImportantOldestGivesWay) {
  for (int i = 0; i < Mixer::kMaxVoices; ++i) {
    m_.register_sound(100 + i, (dir_ / "tone.ogg").string());
    // Fills all voices at priority 5 except id 107 at 1, which makes it the first to give way.
    m_.play(100 + i, i == 7 ? 1 : 5);
    // Commits at i = 0, 8, 16 and so on. Id 100 thus starts alone and is the oldest, while 101 to
    // 108 start together after it.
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
  // Tells the device thread when to stop; it's atomic because both threads use it.
  std::atomic<bool> run{true};
  std::thread device([&] {
    std::vector<float> buf(128 * 2);
    while (run) m_.render(buf.data(), 128);
  });
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Stays pending through the sleep although the device keeps rendering; commit() below releases
    // it together with id 2.
    m_.play(1, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the device renders meanwhile
    m_.play(2, 10);
    m_.commit();
    while (m_.start_frame(2) < 0) std::this_thread::yield();
    // start_frame() is negative until the recording has begun, hence the wait above. This is a
    // non-fatal check, since leaving the test early would skip join() and destroying a running
    // thread ends the program.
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
  // There is no commit() in this test: advance() also gets the start going. 240000 microseconds
  // are 10584 of 11025 frames, and the 12000 below add about 529, which passes the end.
  m_.advance(240000);  // 10584 frames
  EXPECT_TRUE(m_.is_playing(1));
  m_.advance(12000);
  EXPECT_FALSE(m_.is_playing(1));
}

TEST(SdlAudioOutput, DummyDriverEndsRecordingsAtTheirRealLength) {
  const fs::path file =
      fs::temp_directory_path() / ("trifret_dummy_" + std::to_string(::getpid()) + ".ogg");
  ASSERT_TRUE(testing::write_tone_ogg(file, kRate, 2, kRate));  // one second
  // SDL reads the hint when the output is opened, so it's set before the constructor and cleared
  // right after, to leave later users alone.
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  {
    // Lives in an inner scope so that the output is closed before its file is removed.
    SdlAudioOutput out;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, nullptr);
    ASSERT_TRUE(out.silent());
    EXPECT_LE(out.buffer_frames(), 512);
    Mixer& m = out.mixer();
    m.register_sound(1, file.string());
    m.play(1, 10);
    m.commit();
    const auto t0 = std::chrono::steady_clock::now();
    // The three-second limit keeps a stalled driver from hanging the test; the upper bound below
    // then fails it.
    while (m.is_playing(1) && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The dummy driver's own timer runs several percent off; the length must not.
    EXPECT_GE(s, 0.99);
    EXPECT_LE(s, 1.1);
  }
  fs::remove(file);
}

}  // namespace
}  // namespace tf
