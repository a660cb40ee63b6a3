#include "tools/music/arrangement.hpp"

#include <algorithm>
#include <cmath>

namespace tf::music {

namespace {
long floor_div(long a, long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
}  // namespace

double Grid::step_time(long step) const {
  const long k = floor_div(step, 4);
  const long j = step - 4 * k;
  const double half = 0.5 + swing / 6.0;  // swing 1 puts the off-beat on the last triplet
  const double frac = j == 0 ? 0.0 : j == 1 ? half / 2 : j == 2 ? half : (half + 1.0) / 2;
  return beat_time(static_cast<double>(k) + frac);
}

long Grid::bar_of_step(long step) const {
  return floor_div(step, steps_per_bar());
}

const BarPlan& Arrangement::bar(long b) const {
  const long first = bars.front().bar;
  const long i = std::clamp(b - first, 0L, static_cast<long>(bars.size()) - 1);
  return bars[static_cast<std::size_t>(i)];
}

const Chord& Arrangement::chord_at_step(long step, const Style& style) const {
  if (step >= final_step) return final_chord;
  const BarPlan& plan = bar(grid.bar_of_step(step));
  const Section& sec = style.sections[static_cast<std::size_t>(plan.section)];
  const std::vector<Chord>& chords = sec.bars[static_cast<std::size_t>(plan.index)];
  const long spb = grid.steps_per_bar();
  const long in_bar = step - grid.bar_of_step(step) * spb;
  const auto which = static_cast<std::size_t>(in_bar * static_cast<long>(chords.size()) / spb);
  return chords[which];
}

const Chord& Arrangement::chord_at(double seconds, const Style& style) const {
  // Chart times are whole ticks, so a note can sit a little off the grid: it belongs to the
  // nearest sixteenth.
  const double steps = (seconds - grid.beat0) / (grid.beat / 4.0);
  return chord_at_step(std::lround(steps), style);
}

double last_arrival(const Chart& chart, const SongRow& row) {
  double last = arrival_seconds(row, chart.first_beat);
  bool any = false;
  for (const ChartEntry& e : chart.entries) {
    const double a = arrival_seconds(row, e.t);
    last = any ? std::max(last, a) : a;
    any = true;
  }
  return last;
}

Arrangement arrange(const Chart& chart, const SongRow& row, const Style& style) {
  Arrangement a;
  a.grid.beat0 = arrival_seconds(row, chart.first_beat);
  a.grid.beat = 60.0 / chart.bpm;
  a.grid.meter = style.meter;
  a.grid.swing = style.swing;
  const Grid& g = a.grid;

  a.last_note = last_arrival(chart, row);
  a.end = a.last_note + kTailSeconds;
  a.frames = seconds_to_frames(a.end);

  // The band closes on the first beat at or after the last note; if beats are so slow that
  // this would crowd the ring-out, on the next sixteenth instead.
  const double tol = 1e-3;
  long k = static_cast<long>(std::ceil((a.last_note - tol - g.beat0) / g.beat));
  a.final_step = 4 * k;
  if (g.step_time(a.final_step) - a.last_note > 1.0) {
    long s = static_cast<long>(std::floor((a.last_note - g.beat0) / (g.beat / 4.0))) - 1;
    while (g.step_time(s) < a.last_note - tol) ++s;
    a.final_step = s;
  }
  a.final_time = g.step_time(a.final_step);
  a.final_chord.root = style.tonic;
  a.final_chord.intervals = style.minor ? std::vector<int>{0, 3, 7} : std::vector<int>{0, 4, 7};
  a.final_chord.name = "tonic";

  const double bar_len = g.beat * g.meter;
  const long first_bar = static_cast<long>(std::floor((0.0 - g.beat0) / bar_len + 1e-9));
  const long last_bar = g.bar_of_step(a.final_step);

  // Bars from 0 on follow the form in a loop.
  std::vector<BarPlan> forward;
  for (std::size_t f = 0; static_cast<long>(forward.size()) <= std::max(0L, last_bar);
       f = (f + 1) % style.form.size()) {
    const int sec = style.form[f];
    const int len = static_cast<int>(style.sections[static_cast<std::size_t>(sec)].bars.size());
    for (int i = 0; i < len; ++i) {
      BarPlan p;
      p.bar = static_cast<int>(forward.size());
      p.section = sec;
      p.index = i;
      p.first = i == 0;
      p.last = i == len - 1;
      forward.push_back(p);
    }
  }

  bool prev_intro = false;
  for (long b = std::min(first_bar, 0L); b <= std::max(last_bar, 0L); ++b) {
    if (b >= 0) {
      a.bars.push_back(forward[static_cast<std::size_t>(b)]);
      continue;
    }
    BarPlan p;
    p.bar = static_cast<int>(b);
    const bool whole = g.beat_time(static_cast<double>(b) * g.meter) >= -1e-9;
    if (whole && style.intro >= 0) {
      const auto& intro = style.sections[static_cast<std::size_t>(style.intro)];
      const long len = static_cast<long>(intro.bars.size());
      p.section = style.intro;
      p.index = static_cast<int>(((b % len) + len) % len);
      p.first = !prev_intro || p.index == 0;
      p.last = b == -1;
      prev_intro = true;
    } else {
      // A bar cut off by the start of the recording: sticks count the band in.
      p.section = style.form[0];
      p.index = 0;
      p.count_in = true;
    }
    a.bars.push_back(p);
  }
  return a;
}

}  // namespace tf::music
