// Our mixer on SDL's sound drivers in real time: the dummy driver ends a recording at its real
// length, and the disk driver is paced by the real clock.
#include "platform/desktop/sdl_audio.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/platform/common/ogg_fixture.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
constexpr int kRate = 44100;

TEST(SdlAudioOutput, DummyDriverEndsRecordingsAtTheirRealLength) {
  const fs::path file =
      fs::temp_directory_path() / ("trifret_dummy_" + std::to_string(::getpid()) + ".ogg");
  ASSERT_TRUE(testing::write_tone_ogg(file, kRate, 2, kRate));  // one second
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  {
    SdlAudioOutput out;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, nullptr);
    ASSERT_TRUE(out.silent());
    EXPECT_LE(out.buffer_frames(), 512);
    Mixer& m = out.mixer();
    m.register_sound(1, file.string());
    m.play(1, 10);
    m.commit();
    const auto t0 = std::chrono::steady_clock::now();
    while (m.is_playing(1) && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The dummy driver's own timer runs several percent off; the length must not.
    EXPECT_GE(s, 0.99);
    EXPECT_LE(s, 1.1);
  }
  fs::remove(file);
}

TEST(SdlAudioOutput, TheDiskDriverWritesByTheRealClock) {
  // Left to itself SDL's disk driver sleeps 11 ms for each 11.6 ms block and writes 4 % fast.
  const fs::path file =
      fs::temp_directory_path() / ("trifret_disk_" + std::to_string(::getpid()) + ".raw");
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "disk");
  SDL_setenv("SDL_DISKAUDIOFILE", file.string().c_str(), 1);
  ::unsetenv("SDL_DISKAUDIODELAY");
  double rate = 0;
  {
    SdlAudioOutput out;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, nullptr);
    ASSERT_EQ(out.driver(), "disk");
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t f0 = out.mixer().frames_rendered();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rate = static_cast<double>(out.mixer().frames_rendered() - f0) / s / out.mixer().sample_rate();
    EXPECT_GE(out.paced_origin_us(), 0);
  }
  ::unsetenv("SDL_DISKAUDIOFILE");
  ::unsetenv("SDL_DISKAUDIODELAY");
  fs::remove(file);
  EXPECT_NEAR(rate, 1.0, 0.015);
}

}  // namespace
}  // namespace tf
