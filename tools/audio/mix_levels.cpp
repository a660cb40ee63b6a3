// trifret_mix_levels: true peaks and loudness of every song's two recordings summed (as the
// mixer used to clip them) and as the mixer plays them now, the lead at full gain.
//   trifret_mix_levels ASSETS_DIR
#include <cstdio>
#include <string>

#include "core/sounds.hpp"
#include "songs/catalogue.hpp"
#include "tools/audio/levels.hpp"
#include "tools/music/loudness.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trifret_mix_levels ASSETS_DIR\n");
    return 2;
  }
  const std::filesystem::path assets = argv[1];
  std::printf(
      "| Song | Sum: true peak | Clipped samples | Loudness | Mixed: true peak | Clipped "
      "samples | Loudness | Change |\n|---|---|---|---|---|---|---|---|\n");
  for (const tf::SongRow& row : tf::CatalogoCanciones) {
    std::string error;
    const auto m = tf::audio::mix_song(assets / tf::sound_file(row.pista),
                                       assets / tf::sound_file(row.guitarras), &error);
    if (!m) {
      std::fprintf(stderr, "trifret_mix_levels: %s\n", error.c_str());
      return 1;
    }
    tf::music::Stereo clamped = m->sum;
    for (auto* ch : {&clamped.l, &clamped.r})
      for (float& v : *ch) v = std::max(-1.0f, std::min(1.0f, v));
    const double before = tf::music::integrated_loudness(clamped);
    const double after = tf::music::integrated_loudness(m->mixed);
    std::printf("| %s | %+.2f dBTP | %ld | %.2f LUFS | %+.2f dBTP | %ld | %.2f LUFS | %+.3f LU |\n",
                row.cancion == 100 ? "tutorial" : std::to_string(row.cancion).c_str(),
                tf::audio::true_peak_db(m->sum), tf::audio::clipped_samples(m->sum), before,
                tf::audio::true_peak_db(m->mixed), tf::audio::clipped_samples(m->mixed), after,
                after - before);
  }
  return 0;
}
