// Every song as the mixer plays it with every note hit (the lead at full gain over the backing):
// nothing reaches full scale, the true peak stays under the limiter's ceiling, and the loudness
// is the song's own, as the two recordings summed give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/sounds.hpp"
#include "songs/catalogue.hpp"
#include "tools/audio/levels.hpp"
#include "tools/music/loudness.hpp"

namespace tf {
namespace {

class SongMix : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SongMix, NeverClipsAndKeepsItsLoudness) {
  const std::filesystem::path assets(TRIFRET_ASSETS_DIR);
  const SongRow& row = CatalogoCanciones[GetParam()];
  const auto backing = assets / sound_file(row.pista), lead = assets / sound_file(row.guitarras);
  if (!std::filesystem::exists(backing) || !std::filesystem::exists(lead))
    GTEST_SKIP() << "no generated sounds";
  std::string error;
  const auto m = audio::mix_song(backing, lead, &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(audio::clipped_samples(m->mixed), 0);
  EXPECT_LT(audio::true_peak_db(m->mixed), -0.5);
  music::Stereo clamped = m->sum;  // what the sound card got before
  for (auto* ch : {&clamped.l, &clamped.r})
    for (float& v : *ch) v = std::clamp(v, -1.0f, 1.0f);
  EXPECT_NEAR(music::integrated_loudness(m->mixed), music::integrated_loudness(clamped), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SongMix,
                         ::testing::Range<std::size_t>(0, CatalogoCanciones.size()),
                         [](const auto& info) {
                           const std::string_view chart = CatalogoCanciones[info.param].chart;
                           return std::string(chart.substr(0, chart.find('.')));
                         });

}  // namespace
}  // namespace tf
