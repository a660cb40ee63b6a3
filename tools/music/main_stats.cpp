// trifret_music_stats: figures for a pair of decoded recordings, to judge a mix by numbers.
//   trifret_music_stats --backing B.ogg --lead L.ogg
// Prints loudness, peaks, the share of backing energy above 4 kHz, the lead's level over the
// backing while it sounds, lengths and file sizes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/music/loudness.hpp"
#include "tools/music/master.hpp"
#include "tools/music/ogg_io.hpp"
#include "tools/music/song.hpp"

int main(int argc, char** argv) {
  std::string backing_path, lead_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view a = argv[i];
    if (a == "--backing") backing_path = argv[i + 1];
    if (a == "--lead") lead_path = argv[i + 1];
  }
  if (backing_path.empty() || lead_path.empty()) {
    std::fprintf(stderr, "usage: trifret_music_stats --backing B.ogg --lead L.ogg\n");
    return 2;
  }
  std::string error;
  auto load = [&](const std::string& p) -> std::optional<tf::music::Decoded> {
    auto bytes = tf::music::read_file(p, &error);
    return bytes ? tf::music::decode_ogg(*bytes, &error) : std::nullopt;
  };
  auto b = load(backing_path);
  auto l = b ? load(lead_path) : std::nullopt;
  if (!l) {
    std::fprintf(stderr, "trifret_music_stats: %s\n", error.c_str());
    return 1;
  }
  using namespace tf::music;
  const Balance bal = lead_balance(l->audio, b->audio);
  std::printf(
      "backing %.2f LUFS peak %.2f dBFS above-4k %.1f %% | lead %.2f LUFS peak %.2f dBFS | "
      "lead over backing %+.2f dB (%d blocks) | %.2f s / %.2f s | %ju / %ju bytes\n",
      integrated_loudness(b->audio), gain_to_db(peak_of(b->audio)),
      100.0 * energy_share_above(b->audio, 4000.0), integrated_loudness(l->audio),
      gain_to_db(peak_of(l->audio)), bal.lead_over_backing_db, bal.blocks,
      static_cast<double>(b->audio.size()) / b->sample_rate,
      static_cast<double>(l->audio.size()) / l->sample_rate,
      static_cast<std::uintmax_t>(std::filesystem::file_size(backing_path)),
      static_cast<std::uintmax_t>(std::filesystem::file_size(lead_path)));
  return 0;
}
