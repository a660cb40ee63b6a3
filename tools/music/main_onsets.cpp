// trifret_onsets: checks that a lead recording has exactly the chart's notes, on time.
//   trifret_onsets --chart X.chart --song N --ogg L.ogg
// Exit 0 when every note is found, extra onsets are at most 1 % of the notes, the median
// timing error is at most 3 ms and the largest at most 10 ms.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "tools/music/ogg_io.hpp"
#include "tools/music/onsets.hpp"

int main(int argc, char** argv) {
  std::string chart_path, ogg_path;
  int song = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view a = argv[i];
    if (a == "--chart") {
      chart_path = argv[i + 1];
    } else if (a == "--song") {
      song = std::atoi(argv[i + 1]);
    } else if (a == "--ogg") {
      ogg_path = argv[i + 1];
    }
  }
  const tf::SongRow* row = tf::find_song(song);
  if (chart_path.empty() || ogg_path.empty() || !row) {
    std::fprintf(stderr, "usage: trifret_onsets --chart X.chart --song N --ogg L.ogg\n");
    return 2;
  }
  std::string error;
  auto chart = tf::load_chart(chart_path, &error);
  auto bytes = chart ? tf::music::read_file(ogg_path, &error) : std::nullopt;
  auto decoded = bytes ? tf::music::decode_ogg(*bytes, &error) : std::nullopt;
  if (!decoded) {
    std::fprintf(stderr, "trifret_onsets: %s\n", error.c_str());
    return 1;
  }
  std::vector<float> mono(decoded->audio.size());
  for (std::size_t i = 0; i < mono.size(); ++i) {
    mono[i] = 0.5f * (decoded->audio.l[i] + decoded->audio.r[i]);
  }
  const auto detected = tf::music::detect_onsets(mono, decoded->sample_rate);
  const auto report = tf::music::compare_onsets(tf::music::expected_onsets(*chart, *row), detected);
  std::printf("%s song %d: %s\n", ogg_path.c_str(), song, report.summary().c_str());
  return report.pass() ? 0 : 1;
}
