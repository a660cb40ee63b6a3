// trifret_latency_check: when the desktop game's guitar notes are heard against when their discs
// reach the hit line, on SDL's disk driver (which writes what a sound card would play, here paced
// by the performance counter like a card with a perfect clock).
//
//   trifret_latency_check --game build/trifret --assets build/assets [--song N] [--runs N]
//                         [--seconds S] [--busy-ms MS]
//
// --busy-ms MS: the frames are kept busy MS ms each until the song starts (the game's
// --busy-until-start), so the frame that starts it applies the start late; the song plays without
// taps, so what the device got is the backing alone, and the check is where it lies eight seconds
// on: within 3 ms of where the chart has it, or the exit status is 1.
//
// Each run plays the song with every note hit (--autoplay) and keeps the sound the device got,
// the trace and the timing log (--timing-log). The backing track is found in the output to the
// sample (it is there bit for bit until the first hit: the lead is silent, the limiter idle);
// what is left over is the lead, whose onsets are found as the music checks find them. A disc is
// on the line when the frame clock, from the frame that laid out the chart, has run its chart
// time plus the chart's shift; a sample is heard when the disk driver writes it. And the picture:
// the first picture shown with the disc on the line (a frame's, or one between frames showing
// a later moment), handed over how long after its onset was heard.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "core/sounds.hpp"
#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "tools/music/ogg_io.hpp"
#include "tools/music/onsets.hpp"

namespace fs = std::filesystem;

namespace {

struct TimingLog {
  std::map<std::string, std::string> values;
  std::vector<double> frame_start_us;  // frame k (from 1) at index k - 1
  std::vector<double> present_us;
  // Every picture shown: the moment it shows, its hand-over (the frames' own when not logged).
  std::vector<std::pair<double, double>> shown_us;
  std::map<int, double> starts;  // the mixer's sample each sound last began on
  double number(const std::string& k) const {
    auto it = values.find(k);
    return it == values.end() ? NAN : std::atof(it->second.c_str());
  }
};

bool read_log(const fs::path& p, TimingLog& log) {
  std::ifstream in(p);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key == "frame") {
      size_t k;
      double us;
      s >> k >> us;
      log.frame_start_us.push_back(us);
    } else if (key == "present") {
      double us;
      s >> us;
      log.present_us.push_back(us);
    } else if (key == "shown") {
      double at, present;
      s >> at >> present;
      log.shown_us.emplace_back(at, present);
    } else if (key == "start") {
      int id;
      double at;
      s >> id >> at;
      log.starts[id] = at;
    } else {
      std::string v;
      s >> v;
      log.values[key] = v;
    }
  }
  if (log.shown_us.empty()) {
    // One picture a frame: each frame's start, with the hand-over after it.
    for (double p : log.present_us) {
      auto it = std::upper_bound(log.frame_start_us.begin(), log.frame_start_us.end(), p);
      if (it != log.frame_start_us.begin()) log.shown_us.emplace_back(*(it - 1), p);
    }
  }
  return !log.frame_start_us.empty();
}

// A number after `"key":` in a trace line.
double json_number(const std::string& line, const std::string& key) {
  const auto at = line.find("\"" + key + "\":");
  return at == std::string::npos ? NAN : std::atof(line.c_str() + at + key.size() + 3);
}

struct Run {
  bool ok = false;
  std::string why;
  double start_offset_ms = 0;            // the recordings' first sample heard, against the chart
  std::vector<double> onset_offsets_ms;  // per lead onset: heard minus disc on the line
  std::vector<double> onset_at_s;        // when, into the song
  std::vector<double> picture_ms;        // per onset: its picture's hand-over minus heard
  int notes = 0, found = 0;
  double lead_ms = 0, work_ms = 0;  // the platform's lead; frame start to picture (median)
  double late_calls = 0;
  long sdl_silence = 0;        // samples SDL wrote before the mixer's first
  double at8_offset_ms = NAN;  // the backing eight seconds in, heard against the chart
};

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Run one_run(const std::string& game, const fs::path& assets, const tf::SongRow& row, double seconds,
            int busy_ms, const fs::path& dir) {
  Run r;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const int frames = static_cast<int>(seconds * row.play_fps) + 2;
  const std::string cmd =
      "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
      (dir / "out.raw").string() + "' '" + game + "' --assets '" + assets.string() +
      "' --save-dir '" + (dir / "save").string() + "' --start-song " + std::to_string(row.cancion) +
      (busy_ms > 0 ? " --busy-until-start " + std::to_string(busy_ms)
                   : std::string(" --autoplay")) +
      " --frames " + std::to_string(frames) + " --trace '" + (dir / "trace.jsonl").string() +
      "' --timing-log '" + (dir / "timing.txt").string() + "' > '" + (dir / "game.log").string() +
      "' 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    r.why = "the game failed: see " + (dir / "game.log").string();
    return r;
  }
  TimingLog log;
  if (!read_log(dir / "timing.txt", log) || std::isnan(log.number("disk_origin_us")) ||
      log.number("disk_origin_us") < 0) {
    r.why = "no timing log from the disk driver";
    return r;
  }
  r.lead_ms = log.number("lead_us") / 1000;
  r.late_calls = log.number("late_calls");
  const double rate = log.number("rate");
  // The frame that started the recordings and laid out the chart; the first note's place.
  const std::string backing_name = "\"sound\":\"" + tf::sound_name(row.pista) + "\"";
  int start_frame = -1;
  double first_y = NAN;
  std::ifstream trace(dir / "trace.jsonl");
  for (std::string line; std::getline(trace, line);) {
    if (start_frame < 0 && line.find("\"audio.play\"") != std::string::npos &&
        line.find(backing_name) != std::string::npos)
      start_frame = static_cast<int>(json_number(line, "frame"));
    if (std::isnan(first_y) &&
        line.find("\"event\":\"create\",\"type\":\"Nota") != std::string::npos)
      first_y = json_number(line, "y");
  }
  std::string error;
  const auto chart = tf::load_chart(assets / "charts" / row.chart, &error);
  if (start_frame < 1 || std::isnan(first_y) || !chart || chart->entries.empty() ||
      start_frame > static_cast<int>(log.frame_start_us.size())) {
    r.why = "the trace shows no song start";
    return r;
  }
  const double speed = row.velocidad * row.desired_fps;  // units a second
  const double shift_units = -first_y - chart->entries.front().t * row.velocidad;
  // Disc on the line for chart time t: the chart's origin plus its arrival plus the shift.
  const double origin_us =
      log.frame_start_us[static_cast<size_t>(start_frame - 1)] + shift_units / speed * 1e6;

  auto load = [&](int slot) {
    auto bytes = tf::music::read_file(assets / tf::sound_file(slot), &error);
    auto d = bytes ? tf::music::decode_ogg(*bytes, &error) : std::nullopt;
    return d ? d->audio : tf::music::Stereo{};
  };
  const tf::music::Stereo back = load(row.pista);
  // What the device played: interleaved stereo floats.
  std::vector<float> out(fs::file_size(dir / "out.raw") / sizeof(float));
  std::ifstream(dir / "out.raw", std::ios::binary)
      .read(reinterpret_cast<char*>(out.data()),
            static_cast<std::streamsize>(out.size() * sizeof(float)));
  const size_t out_frames = out.size() / 2;
  // Where the backing's first sample is in the output, by where 0.2 s of it from `at` seconds on
  // lie exactly (output sample d + i is backing sample i), d searched over [lo, hi).
  const auto find_backing = [&](double at, long lo, long hi, double& err) {
    const auto from = static_cast<size_t>(at * rate), span = static_cast<size_t>(0.2 * rate);
    long found = -1;
    err = 1e30;
    for (long d = std::max(0L, lo);
         d < hi && static_cast<size_t>(d) + from + span < out_frames && from + span < back.size();
         ++d) {
      double e = 0;
      for (size_t i = from; i < from + span && e < err; i += 7)
        e += std::abs(out[(static_cast<size_t>(d) + i) * 2] - back.l[i]);
      if (e < err) {
        err = e;
        found = d;
      }
    }
    return found;
  };
  // The first of the places `ats` (seconds into the backing) where the output holds 0.2 s of it
  // bit for bit. On a loaded machine the device's blocks come unevenly, and the mixer may then
  // play a recording a little faster or slower for a while to keep it in step: those stretches are
  // not exact, and are passed over.
  const auto find_exact = [&](std::initializer_list<double> ats, long lo, long hi) {
    for (const double at : ats) {
      double err = 0;
      const long d = find_backing(at, lo, hi, err);
      if (d >= 0 && err <= 1e-3) return d;
    }
    return -1L;
  };
  // Where the backing begins: exact over 0.2 s of it from 0.25 s on (after the title's sound),
  // before any note can be hit.
  const long best = find_exact({0.25, 0.5, 0.75, 1.0, 1.25, 1.5}, 0, static_cast<long>(rate));
  if (best < 0) {
    r.why = "the backing track is not in the output";
    return r;
  }
  // SDL writes a block or so of silence of its own before the device is first asked for sound
  // (it opens paused): the file's samples are the mixer's from there on.
  if (!log.starts.count(row.pista)) {
    r.why = "the timing log shows no start of the backing track";
    return r;
  }
  // The mixer's sample s leaves its limiter as output sample s + its delay.
  r.sdl_silence = best - static_cast<long>(log.starts.at(row.pista) + log.number("output_delay"));
  const double heard0_us =
      log.number("disk_origin_us") + static_cast<double>(best - r.sdl_silence) * 1e6 / rate;
  r.start_offset_ms = (heard0_us - origin_us) / 1000;
  if (busy_ms > 0) {
    // No taps: the output is the backing alone, so it is found exactly eight seconds on too.
    const long window = static_cast<long>(0.3 * rate);
    const long at8 = find_exact({8.0, 7.8, 7.6, 7.4, 7.2, 7.0}, best - window, best + window);
    if (at8 < 0) {
      r.why = "the backing track is not in the output eight seconds on";
      return r;
    }
    r.at8_offset_ms = r.start_offset_ms + static_cast<double>(at8 - best) * 1000 / rate;
    r.ok = true;
    return r;
  }

  // The lead: what is left of the output once the backing is taken away.
  std::vector<float> rest;
  for (size_t i = 0; i + static_cast<size_t>(best) < out_frames && i < back.size(); ++i) {
    const size_t o = (i + static_cast<size_t>(best)) * 2;
    rest.push_back(0.5f * ((out[o] - back.l[i]) + (out[o + 1] - back.r[i])));
  }
  const auto detected = tf::music::detect_onsets(rest, static_cast<int>(rate));
  std::vector<double> expected;
  for (double t : tf::music::expected_onsets(*chart, row))
    if (t < static_cast<double>(rest.size()) / rate - 0.05) expected.push_back(t);
  r.notes = static_cast<int>(expected.size());
  for (double e : expected) {
    auto it = std::min_element(detected.begin(), detected.end(), [&](double a, double b) {
      return std::abs(a - e) < std::abs(b - e);
    });
    if (it == detected.end() || std::abs(*it - e) > 0.03) continue;
    ++r.found;
    // Heard when written; the disc was on the line at the origin plus its arrival.
    r.onset_offsets_ms.push_back(r.start_offset_ms + (*it - e) * 1000);
    r.onset_at_s.push_back(e);
    const double on_line_us = origin_us + e * 1e6;
    const double heard_us = on_line_us + r.onset_offsets_ms.back() * 1000;
    const auto shown = std::find_if(log.shown_us.begin(), log.shown_us.end(),
                                    [&](const auto& s) { return s.first >= on_line_us; });
    if (shown != log.shown_us.end()) r.picture_ms.push_back((shown->second - heard_us) / 1000);
  }
  std::vector<double> work;
  for (size_t k = 0; k < log.present_us.size() && k + 1 < log.frame_start_us.size(); ++k) {
    // Presents come one per drawn frame; pair each with the frame start before it.
    const double p = log.present_us[k];
    auto it = std::upper_bound(log.frame_start_us.begin(), log.frame_start_us.end(), p);
    if (it != log.frame_start_us.begin()) work.push_back((p - *(it - 1)) / 1000);
  }
  r.work_ms = median(work);
  r.ok = true;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string game;
  fs::path assets;
  int song = 12, runs = 5, busy_ms = 0;
  double seconds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--game")
      game = v;
    else if (a == "--assets")
      assets = v;
    else if (a == "--song")
      song = std::atoi(v.c_str());
    else if (a == "--runs")
      runs = std::atoi(v.c_str());
    else if (a == "--seconds")
      seconds = std::atof(v.c_str());
    else if (a == "--busy-ms")
      busy_ms = std::atoi(v.c_str());
  }
  const tf::SongRow* row = tf::find_song(song);
  if (game.empty() || assets.empty() || !row || runs < 1) {
    std::fprintf(stderr,
                 "usage: trifret_latency_check --game TRIFRET --assets DIR [--song N] [--runs N] "
                 "[--seconds S] [--busy-ms MS]\n");
    return 2;
  }
  if (busy_ms > 0 && seconds <= 0) seconds = 9;
  if (seconds <= 0) {
    // The whole song: its backing's length.
    std::string error;
    auto bytes = tf::music::read_file(assets / tf::sound_file(row->pista), &error);
    auto d = bytes ? tf::music::decode_ogg(*bytes, &error) : std::nullopt;
    seconds = d ? static_cast<double>(d->audio.size()) / d->sample_rate : 30;
  }
  const fs::path scratch =
      fs::temp_directory_path() / ("trifret-latency-" + std::to_string(::getpid()));
  std::vector<double> medians, pictures;
  for (int k = 0; k < runs; ++k) {
    const Run r = one_run(game, assets, *row, seconds, busy_ms, scratch / std::to_string(k));
    if (!r.ok) {
      std::fprintf(stderr, "trifret_latency_check: run %d: %s\n", k + 1, r.why.c_str());
      return 1;
    }
    if (busy_ms > 0) {
      std::printf(
          "run %d: song %d, frames busy %d ms until the start: the backing heard %+.3f ms after "
          "the chart's origin at its start, %+.3f ms eight seconds on; late calls %.0f; SDL's own "
          "silence first: %ld samples\n",
          k + 1, row->cancion, busy_ms, r.start_offset_ms, r.at8_offset_ms, r.late_calls,
          r.sdl_silence);
      medians.push_back(r.at8_offset_ms);
      continue;
    }
    const double m = median(r.onset_offsets_ms);
    medians.push_back(m);
    // The trend over the song: a line through the offsets against time.
    double slope = 0;
    if (r.onset_at_s.size() > 2) {
      const double mt = std::accumulate(r.onset_at_s.begin(), r.onset_at_s.end(), 0.0) /
                        static_cast<double>(r.onset_at_s.size());
      const double mo = std::accumulate(r.onset_offsets_ms.begin(), r.onset_offsets_ms.end(), 0.0) /
                        static_cast<double>(r.onset_offsets_ms.size());
      double sxy = 0, sxx = 0;
      for (size_t i = 0; i < r.onset_at_s.size(); ++i) {
        sxy += (r.onset_at_s[i] - mt) * (r.onset_offsets_ms[i] - mo);
        sxx += (r.onset_at_s[i] - mt) * (r.onset_at_s[i] - mt);
      }
      slope = sxx > 0 ? sxy / sxx : 0;
    }
    const auto [lo, hi] = std::minmax_element(r.onset_offsets_ms.begin(), r.onset_offsets_ms.end());
    std::printf(
        "run %d: song %d, %.0f s: recordings heard %+.3f ms after the chart's origin; %d of %d "
        "onsets found, heard %+.2f ms after their disc reached the line (median; %+.2f .. %+.2f); "
        "drift %+.3f ms over the song; lead %.0f ms, frame start to picture %.2f ms; late calls "
        "%.0f; SDL's own silence first: %ld samples\n",
        k + 1, row->cancion, seconds, r.start_offset_ms, r.found, r.notes, m,
        lo == r.onset_offsets_ms.end() ? NAN : *lo, hi == r.onset_offsets_ms.end() ? NAN : *hi,
        slope * seconds, r.lead_ms, r.work_ms, r.late_calls, r.sdl_silence);
    if (!r.picture_ms.empty()) {
      const auto [plo, phi] = std::minmax_element(r.picture_ms.begin(), r.picture_ms.end());
      std::printf(
          "run %d: the first picture with the disc on the line handed over %+.2f ms after its "
          "onset was heard (median; %+.2f .. %+.2f; %zu onsets)\n",
          k + 1, median(r.picture_ms), *plo, *phi, r.picture_ms.size());
      pictures.insert(pictures.end(), r.picture_ms.begin(), r.picture_ms.end());
    }
  }
  const auto [lo, hi] = std::minmax_element(medians.begin(), medians.end());
  std::printf("over %d runs: median %+.2f ms, spread %.2f ms (%+.2f .. %+.2f)\n", runs,
              median(medians), *hi - *lo, *lo, *hi);
  if (!pictures.empty()) {
    const auto [plo, phi] = std::minmax_element(pictures.begin(), pictures.end());
    std::printf(
        "over %d runs: the disc's picture handed over %+.2f ms after its onset (median of "
        "%zu; %+.2f .. %+.2f)\n",
        runs, median(pictures), pictures.size(), *plo, *phi);
  }
  fs::remove_all(scratch);
  // A late start must leave no lasting gap.
  if (busy_ms > 0 && (std::abs(*lo) >= 3 || std::abs(*hi) >= 3)) return 1;
  return 0;
}
