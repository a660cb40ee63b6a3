// trifret_music: writes a song's backing and lead recordings from its chart and style, or a
// menu click.
//   trifret_music --chart X.chart --style Y.style --song N --backing B.ogg --lead L.ogg
//   trifret_music --click play|next --out snd_Play.ogg
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "tools/music/master.hpp"
#include "tools/music/ogg_io.hpp"
#include "tools/music/song.hpp"
#include "tools/music/style.hpp"

namespace {

constexpr double kDecodedPeakDb = -0.5;

int usage() {
  std::fprintf(stderr,
               "usage: trifret_music --chart X.chart --style Y.style --song N --backing B.ogg "
               "--lead L.ogg\n"
               "       trifret_music --click play|next|track --out FILE.ogg\n");
  return 2;
}

bool save(const tf::music::Stereo& audio, const std::string& path, const std::string& title) {
  std::string error;
  if (!tf::music::write_file(path, tf::music::encode_ogg(audio, title), &error)) {
    std::fprintf(stderr, "trifret_music: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string chart_path, style_path, backing_path, lead_path, click, out_path;
  int song = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string v = argv[++i];
    if (a == "--chart") {
      chart_path = v;
    } else if (a == "--style") {
      style_path = v;
    } else if (a == "--song") {
      song = std::atoi(v.c_str());
    } else if (a == "--backing") {
      backing_path = v;
    } else if (a == "--lead") {
      lead_path = v;
    } else if (a == "--click") {
      click = v;
    } else if (a == "--out") {
      out_path = v;
    } else {
      return usage();
    }
  }

  if (!click.empty()) {
    if (out_path.empty() || (click != "play" && click != "next" && click != "track")) {
      return usage();
    }
    const tf::music::Stereo audio =
        click == "track" ? tf::music::make_click_track() : tf::music::make_click(click);
    return save(audio, out_path, "") ? 0 : 1;
  }
  if (chart_path.empty() || style_path.empty() || backing_path.empty() || lead_path.empty()) {
    return usage();
  }
  const tf::SongRow* row = tf::find_song(song);
  if (!row) {
    std::fprintf(stderr, "trifret_music: no song %d in the catalogue\n", song);
    return 1;
  }
  std::string error;
  auto chart = tf::load_chart(chart_path, &error);
  if (!chart) {
    std::fprintf(stderr, "trifret_music: %s\n", error.c_str());
    return 1;
  }
  auto style = tf::music::load_style(style_path, &error);
  if (!style) {
    std::fprintf(stderr, "trifret_music: %s\n", error.c_str());
    return 1;
  }

  // The encoder can overshoot a limited peak by a decibel or so: check the decoded files and,
  // if a peak comes near full scale, master again with a lower ceiling.
  const auto t0 = std::chrono::steady_clock::now();
  const std::string title(row->title);
  tf::music::Song s = tf::music::render_song(*chart, *row, *style);
  std::vector<std::uint8_t> backing_ogg, lead_ogg;
  double ceiling = tf::music::kCeilingDb;
  for (int attempt = 0;; ++attempt) {
    tf::music::level_song(s, *style, ceiling);
    backing_ogg = tf::music::encode_ogg(s.backing, title);
    lead_ogg = tf::music::encode_ogg(s.lead, title + " (lead)");
    double worst = 0;
    for (const auto* bytes : {&backing_ogg, &lead_ogg}) {
      auto decoded = tf::music::decode_ogg(*bytes, &error);
      if (!decoded) {
        std::fprintf(stderr, "trifret_music: own output does not decode: %s\n", error.c_str());
        return 1;
      }
      worst = std::max(worst, tf::music::peak_of(decoded->audio));
    }
    const double worst_db = tf::music::gain_to_db(worst);
    if (worst_db <= kDecodedPeakDb || attempt == 3) {
      std::printf("decoded peak %.2f dBFS (ceiling %.1f dB)\n", worst_db, ceiling);
      break;
    }
    ceiling -= worst_db - kDecodedPeakDb + 0.3;
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (!tf::music::write_file(backing_path, backing_ogg, &error) ||
      !tf::music::write_file(lead_path, lead_ogg, &error)) {
    std::fprintf(stderr, "trifret_music: %s\n", error.c_str());
    return 1;
  }
  const auto t2 = std::chrono::steady_clock::now();
  using ms = std::chrono::duration<double, std::milli>;
  std::printf(
      "song %d %s: %.1f s, %zu onsets, backing %.2f LUFS peak %.2f dBFS, lead %+.2f dB over "
      "backing (%d blocks); make %.0f ms, write %.0f ms\n",
      song, title.c_str(), s.arrangement.end, s.notes.size(), s.backing_lufs,
      tf::music::gain_to_db(tf::music::peak_of(s.backing)), s.balance.lead_over_backing_db,
      s.balance.blocks, ms(t1 - t0).count(), ms(t2 - t1).count());
  return 0;
}
