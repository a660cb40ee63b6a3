/*
 * Builds a song in two stages, rendering raw recordings and then levelling copies of them, and
 * synthesises the short interface clicks separately. Levelling needs a rendered Song and can be
 * repeated on it with another ceiling, because it restarts from the raw audio. The backing is
 * settled first, since the lead's gain is measured against it.
 */
#include "tools/music/song.hpp"

#include <algorithm>
#include <cmath>

#include "core/click_track.hpp"
#include "tools/music/backing.hpp"
#include "tools/music/master.hpp"

namespace tf::music {

void level_lead(Stereo& lead, const Stereo& backing, double lead_over_db, double ceiling_db) {
  const double ceiling = db_to_gain(ceiling_db);
  // Limiting can pull the lead back down after the gain, so the balance is measured again, up to
  // four times. A lead at -1 dB with a target of 2 gets 3 dB in the first round. With no
  // measurable blocks the lead is left as it is.
  for (int round = 0; round < 4; ++round) {
    const Balance b = lead_balance(lead, backing);
    if (b.blocks == 0) return;
    const double off = lead_over_db - b.lead_over_backing_db;
    if (std::abs(off) < 0.05) break;
    apply_gain(lead, db_to_gain(off));
    limit(lead, ceiling);
  }
}

Song render_song(const Chart& chart, const SongRow& row, const Style& style) {
  Song s;
  // The arrangement comes first: it shapes the lead's notes and gives both renders their length.
  s.arrangement = arrange(chart, row, style);
  s.notes = compose_lead(chart, row, style, s.arrangement);
  s.raw_backing = render_backing(s.arrangement, style);
  s.raw_lead = render_lead(s.notes, style, s.arrangement.grid.beat, s.arrangement.frames);
  return s;
}

void level_song(Song& s, const Style& style, double ceiling_db) {
  s.backing = s.raw_backing;
  s.backing_lufs = master_to(s.backing, kBackingLufs, ceiling_db);
  s.lead = s.raw_lead;
  level_lead(s.lead, s.backing, style.lead_level, ceiling_db);
  // Measured afresh because level_lead may stop short of its target.
  s.balance = lead_balance(s.lead, s.backing);
}

Song make_song(const Chart& chart, const SongRow& row, const Style& style, double ceiling_db) {
  Song s = render_song(chart, row, style);
  level_song(s, style, ceiling_db);
  return s;
}

double energy_share_above(const Stereo& audio, double hz) {
  double total = 0, high = 0;
  for (const std::vector<float>* ch : {&audio.l, &audio.r}) {
    // Fourth-order Butterworth high-pass: two biquads with the Butterworth Qs.
    Biquad a = Biquad::highpass(hz, 0.5411961), b = Biquad::highpass(hz, 1.3065630);
    for (float v : *ch) {
      const double y = b.process(a.process(v));
      total += static_cast<double>(v) * v;
      high += y * y;
    }
  }
  return total > 0 ? high / total : 0;
}

Stereo make_click(std::string_view kind) {
  DenormalGuard guard;
  const bool play = kind == "play";
  Stereo out(static_cast<std::size_t>(seconds_to_frames(play ? 0.16 : 0.09)));
  Rng rng(play ? 11 : 23);
  Biquad hp = Biquad::highpass(2500.0, 0.7);
  // Play: two rising ticks, a confirming "tick-tick". Next: one short, higher wooden tick.
  struct Tick {
    double at, hz, decay, level;
  };
  // Here decay is the time to fall to 1/e, not by 40 dB. A kind other than "play" gets the single
  // tick.
  const std::vector<Tick> ticks =
      play ? std::vector<Tick>{{0.0, 1500.0, 0.018, 0.8}, {0.045, 2250.0, 0.026, 1.0}}
           : std::vector<Tick>{{0.0, 2600.0, 0.012, 1.0}};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double v = 0;
    for (const Tick& k : ticks) {
      if (t < k.at) continue;
      const double u = t - k.at;
      const double body = std::sin(2.0 * kPi * k.hz * u) * std::exp(-u / k.decay);
      const double knock =
          play ? 0.0 : 0.5 * std::sin(2.0 * kPi * 880.0 * u) * std::exp(-u / 0.008);
      v += k.level * (body + knock);
    }
    const double snap = hp.process(rng.bipolar()) * std::exp(-t / 0.0015) * 0.6;
    out.l[i] = out.r[i] = static_cast<float>(v + snap);
  }
  // A short fade so the file ends in silence.
  const std::size_t fade = static_cast<std::size_t>(seconds_to_frames(0.01));
  for (std::size_t k = 0; k < fade; ++k) {
    const auto g = static_cast<float>(static_cast<double>(fade - k) / static_cast<double>(fade));
    out.l[out.size() - fade + k] *= g;
    out.r[out.size() - fade + k] *= g;
  }
  // Scales the peak to -3 dB after the fade; the 1e-9 avoids dividing by zero.
  apply_gain(out, db_to_gain(-3.0) / std::max(1e-9, peak_of(out)));
  return out;
}

Stereo make_click_track() {
  const Stereo tick = make_click("next");
  Stereo out(static_cast<std::size_t>(seconds_to_frames(click_seconds(kClicks) + 0.2)));
  for (int k = 0; k < kClicks; ++k) {
    // The bar's first beat a little louder, so the count-in can be followed.
    const float level = k % kBeatsPerBar == 0 ? 1.0f : 0.6f;
    // Each position comes from the click's own index, so rounding errors do not add up along the
    // track.
    const auto at = static_cast<std::size_t>(seconds_to_frames(click_seconds(k)));
    // Ticks are added, so overlapping tails would sum; one that runs past the end is cut.
    for (std::size_t i = 0; i < tick.size() && at + i < out.size(); ++i) {
      out.l[at + i] += level * tick.l[i];
      out.r[at + i] += level * tick.r[i];
    }
  }
  return out;
}

}  // namespace tf::music
