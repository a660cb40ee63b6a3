// Every song row's pair of recordings, as the build made them and as the mixer plays them with
// every note hit (the lead at full gain over the backing). Each pair is decoded once for both:
//   - the recordings: as long as the song's arrangement, not clipped, at the backing's loudness;
//   - the mix: nothing reaches full scale, the true peak stays under the limiter's ceiling, and
//     the loudness is the song's own, as the two recordings summed give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "core/sounds.hpp"
#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "tools/audio/levels.hpp"
#include "tools/music/arrangement.hpp"
#include "tools/music/loudness.hpp"
#include "tools/music/master.hpp"
#include "tools/music/ogg_io.hpp"
#include "tools/music/song.hpp"

namespace tf {
namespace {

music::Stereo decoded(const std::filesystem::path& p) {
  std::string error;
  auto bytes = music::read_file(p, &error);
  EXPECT_TRUE(bytes) << error;
  auto d = bytes ? music::decode_ogg(*bytes, &error) : std::nullopt;
  EXPECT_TRUE(d) << p << ": " << error;
  return d ? d->audio : music::Stereo{};
}

class SongRecordings : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SongRecordings, AreTheSongsLengthAtItsLoudnessAndMixWithoutClipping) {
  const std::filesystem::path assets(TRIFRET_ASSETS_DIR), src(TRIFRET_SOURCE_DIR);
  const SongRow& row = CatalogoCanciones[GetParam()];
  const auto backing_file = assets / sound_file(row.pista);
  const auto lead_file = assets / sound_file(row.guitarras);
  if (!std::filesystem::exists(backing_file) || !std::filesystem::exists(lead_file))
    GTEST_SKIP() << "no generated sounds";
  const std::filesystem::path chart_file = src / "assets/charts" / row.chart;
  if (!std::filesystem::exists(chart_file)) GTEST_SKIP() << "no chart " << row.chart;
  std::string error;
  auto chart = load_chart(chart_file, &error);
  ASSERT_TRUE(chart) << error;
  std::string style_name(row.chart);
  style_name.replace(style_name.rfind(".chart"), 6, ".style");
  auto style = music::load_style(src / "assets/music" / style_name, &error);
  ASSERT_TRUE(style) << error;
  const std::int64_t frames = music::arrange(*chart, row, *style).frames;

  const music::Stereo backing = decoded(backing_file);
  const music::Stereo lead = decoded(lead_file);
  EXPECT_EQ(static_cast<std::int64_t>(backing.size()), frames);
  EXPECT_EQ(static_cast<std::int64_t>(lead.size()), frames);
  EXPECT_LT(music::peak_of(backing), 1.0f);
  EXPECT_LT(music::peak_of(lead), 1.0f);
  EXPECT_NEAR(music::integrated_loudness(backing), music::kBackingLufs, 0.5);

  const audio::SongMix m = audio::mix_song(backing_file, backing, lead_file, lead);
  EXPECT_EQ(audio::clipped_samples(m.mixed), 0);
  EXPECT_LT(audio::true_peak_db(m.mixed), -0.5);
  music::Stereo clamped = m.sum;  // what the sound card got before
  for (auto* ch : {&clamped.l, &clamped.r})
    for (float& v : *ch) v = std::clamp(v, -1.0f, 1.0f);
  EXPECT_NEAR(music::integrated_loudness(m.mixed), music::integrated_loudness(clamped), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SongRecordings,
                         ::testing::Range<std::size_t>(0, CatalogoCanciones.size()),
                         [](const auto& info) {
                           const std::string_view chart = CatalogoCanciones[info.param].chart;
                           return std::string(chart.substr(0, chart.find('.')));
                         });

}  // namespace
}  // namespace tf
