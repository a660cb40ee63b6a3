#include "tools/music/backing.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/music/instruments.hpp"

namespace tf::music {

namespace {

constexpr int kVariants = 4;  // takes of every drum, rotated so repeats don't sound stamped

struct DrumHit {
  std::int64_t at;
  Drum drum;
  double velocity;
  double pan;  // -1 left .. 1 right
};

struct Note {
  std::int64_t start = 0, end = 0;
  std::vector<int> pitches;
  bool up = false;     // strummed high to low
  bool muted = false;  // palm-muted chug
  double velocity = 1;
  bool ring = false;  // the closing chord: rings to the end
};

struct Pan {
  float l, r;
  explicit Pan(double p) {
    const double a = (std::clamp(p, -1.0, 1.0) + 1.0) * kPi / 4.0;
    l = static_cast<float>(std::cos(a) * std::sqrt(2.0));
    r = static_cast<float>(std::sin(a) * std::sqrt(2.0));
  }
};

int place(int pc, int low) {
  return low + (((pc - low) % 12) + 12) % 12;
}

std::vector<int> voicing(const Chord& c, const Style& s, bool chug) {
  const int r = place(c.root, s.guitar_low);
  if (chug) return {r, r + 7};
  int seventh = c.has(10) ? 10 : c.has(11) ? 11 : 0;
  switch (s.voicing) {
    case Voicing::power:
      return {r, r + 7, r + 12};
    case Voicing::octave:
      return {r + 12, r + 19, r + 24};
    case Voicing::triad: {
      std::vector<int> v = {r, r + 7, r + 12};
      if (c.third() != 0) v.push_back(r + 12 + c.third());
      v.push_back(seventh ? r + 12 + seventh : r + 19);
      if (c.has(14)) v.push_back(r + 26);
      return v;
    }
  }
  return {r, r + 7, r + 12};
}

int bass_pitch(char step, const Chord& c, const Style& s) {
  const int r = place(c.root, s.bass_low);
  switch (step) {
    case '3':
      return r + (c.third() ? c.third() : 7);
    case '5':
      return r + 7;
    case '7':
      return r + (c.has(11) ? 11 : 10);
    case '8':
      return r + 12;
    default:
      return r;
  }
}

// Steps to notes for a monophonic part: a pitch step starts a note that rings on through
// '.' and '-' until the next note or a '_'.
void close_open(std::vector<Note>& notes, std::int64_t at) {
  if (!notes.empty() && notes.back().end < 0) notes.back().end = at;
}

struct Schedule {
  std::vector<DrumHit> drums;
  std::vector<Note> bass, guitar;
};

Schedule schedule(const Arrangement& arr, const Style& style) {
  Schedule out;
  const Grid& g = arr.grid;
  const long spb = g.steps_per_bar();
  const long first_step = static_cast<long>(arr.bars.front().bar) * spb;
  bool crash_left = true;
  for (long s = first_step; s < arr.final_step; ++s) {
    const double t = g.step_time(s);
    if (t < 0) continue;
    const std::int64_t at = seconds_to_frames(t);
    const long bar = g.bar_of_step(s);
    const long in_bar = s - bar * spb;
    const BarPlan& plan = arr.bar(bar);
    const Section& sec = style.sections[static_cast<std::size_t>(plan.section)];
    auto hit = [&](Drum d, double v, double pan) { out.drums.push_back({at, d, v, pan}); };

    if (plan.count_in) {
      if (in_bar % 4 == 0 && t >= 0.03) hit(Drum::stick, 0.8, 0.0);
      continue;
    }
    const long local = plan.index * spb + in_bar;

    bool filling = false;
    if (plan.last && !sec.fill.empty()) {
      for (long k = 0; k <= in_bar && !filling; ++k) filling = sec.fill.at(k) != '.';
    }
    bool crashed = false;
    const bool intro = plan.section == style.intro;
    if ((plan.first && in_bar == 0 && !intro) || sec.crash.at(local) != '.') {
      hit(Drum::crash, sec.crash.at(local) == 'X' || plan.first ? 1.0 : 0.85,
          crash_left ? -0.45 : 0.45);
      crash_left = !crash_left;
      crashed = true;
    }
    switch (sec.kick.at(local)) {
      case 'x':
        hit(Drum::kick, 0.88, 0.0);
        break;
      case 'X':
        hit(Drum::kick, 1.0, 0.0);
        break;
      default:
        break;
    }
    if (!filling) {
      switch (sec.snare.at(local)) {
        case 'x':
          hit(Drum::snare, 0.85, 0.05);
          break;
        case 'X':
          hit(Drum::snare, 1.0, 0.05);
          break;
        case 'g':
          hit(Drum::snare, 0.28, 0.05);
          break;
        default:
          break;
      }
      if (!crashed) {
        switch (sec.hat.at(local)) {
          case 'x':
            hit(Drum::hat_closed, 0.62, 0.3);
            break;
          case 'X':
            hit(Drum::hat_closed, 0.85, 0.3);
            break;
          case 'o':
            hit(Drum::hat_open, 0.7, 0.3);
            break;
          case 'O':
            hit(Drum::hat_open, 0.9, 0.3);
            break;
          default:
            break;
        }
      }
    }
    switch (sec.ride.at(local)) {
      case 'x':
        hit(Drum::ride, 0.62, 0.35);
        break;
      case 'X':
        hit(Drum::ride, 0.8, 0.35);
        break;
      case 'b':
        hit(Drum::ride_bell, 0.75, 0.35);
        break;
      default:
        break;
    }
    auto tom = [&](char c, double v) {
      if (c == '1') hit(Drum::tom_high, v, 0.3);
      if (c == '2') hit(Drum::tom_mid, v, 0.0);
      if (c == '3') hit(Drum::tom_low, v, -0.3);
    };
    tom(sec.toms.at(local), 0.8);
    if (plan.last && !sec.fill.empty()) {
      const char f = sec.fill.at(in_bar);
      if (f == 's') hit(Drum::snare, 0.8, 0.05);
      if (f == 'S') hit(Drum::snare, 1.0, 0.05);
      if (f == 'k') hit(Drum::kick, 0.95, 0.0);
      tom(f, 0.9);
    }

    const Chord& chord = arr.chord_at_step(s, style);
    const char b = sec.bass.at(local);
    if (b == '_') {
      close_open(out.bass, at);
    } else if (b != '-' && b != '.') {
      close_open(out.bass, at);
      Note n;
      n.start = at;
      n.end = -1;
      n.pitches = {bass_pitch(b, chord, style)};
      n.velocity = in_bar % 4 == 0 ? 1.0 : 0.85;
      out.bass.push_back(n);
    }
    const char gt = sec.guitar.at(local);
    if (gt == '_') {
      close_open(out.guitar, at);
    } else if (gt != '-' && gt != '.') {
      close_open(out.guitar, at);
      Note n;
      n.start = at;
      n.end = -1;
      n.muted = gt == 'm' || gt == 'M';
      n.up = gt == 'u';
      n.pitches = voicing(chord, style, n.muted);
      if (n.up) {
        n.pitches.erase(
            n.pitches.begin(),
            n.pitches.begin() + std::max<long>(0, static_cast<long>(n.pitches.size()) - 3));
        std::reverse(n.pitches.begin(), n.pitches.end());
      }
      n.velocity = gt == 'X' || gt == 'M' ? 1.0 : gt == 'u' ? 0.7 : 0.85;
      out.guitar.push_back(n);
    }
  }

  // The closing chord: everyone hits it together and lets it ring.
  const std::int64_t at = seconds_to_frames(arr.final_time);
  close_open(out.bass, at);
  close_open(out.guitar, at);
  out.drums.push_back({at, Drum::kick, 1.0, 0.0});
  out.drums.push_back({at, Drum::crash, 1.0, -0.5});
  out.drums.push_back({at + seconds_to_frames(0.004), Drum::crash, 0.9, 0.5});
  Note bass;
  bass.start = at;
  bass.end = arr.frames;
  bass.pitches = {bass_pitch('R', arr.final_chord, style)};
  bass.ring = true;
  out.bass.push_back(bass);
  Note chord;
  chord.start = at;
  chord.end = arr.frames;
  chord.pitches = voicing(arr.final_chord, style, false);
  chord.ring = true;
  out.guitar.push_back(chord);
  return out;
}

void render_drums(const std::vector<DrumHit>& hits, const Style& style, Stereo& bus) {
  DrumTuning tuning;
  tuning.kick_tune = style.kick_tune;
  tuning.kick_decay = style.kick_decay;
  tuning.snare_tune = style.snare_tune;
  tuning.snare_decay = style.snare_decay;
  tuning.snare_snap = style.snare_snap;
  tuning.hat_tone = style.hat_tone;
  tuning.hat_decay = style.hat_decay;
  tuning.cymbal_decay = style.cymbal_decay;
  static constexpr std::array<double, static_cast<std::size_t>(Drum::count)> kLevel = {
      1.0, 0.8, 0.3, 0.3, 0.26, 0.3, 0.42, 0.62, 0.62, 0.66, 0.4};
  std::array<std::array<std::vector<float>, kVariants>, static_cast<std::size_t>(Drum::count)> kit;
  std::array<bool, static_cast<std::size_t>(Drum::count)> used{};
  for (const DrumHit& h : hits) used[static_cast<std::size_t>(h.drum)] = true;
  for (std::size_t d = 0; d < kit.size(); ++d) {
    if (!used[d]) continue;
    for (int v = 0; v < kVariants; ++v) {
      kit[d][static_cast<std::size_t>(v)] =
          render_drum(static_cast<Drum>(d), tuning, mix_seed(style.seed, d * 16 + v));
    }
  }
  const auto frames = static_cast<std::int64_t>(bus.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const DrumHit& h = hits[i];
    const auto d = static_cast<std::size_t>(h.drum);
    const std::vector<float>& sample = kit[d][mix_seed(count++, d) % kVariants];
    auto len = static_cast<std::int64_t>(sample.size());
    if (h.drum == Drum::hat_open) {
      // The next hat closes an open one.
      for (std::size_t j = i + 1; j < hits.size(); ++j) {
        if (hits[j].drum == Drum::hat_closed || hits[j].drum == Drum::hat_open) {
          len = std::min(len, hits[j].at - h.at + seconds_to_frames(0.01));
          break;
        }
      }
    }
    const Pan pan(h.pan);
    const double g = kLevel[d] * h.velocity;
    const std::int64_t choke = seconds_to_frames(0.01);
    for (std::int64_t k = 0; k < len && h.at + k < frames; ++k) {
      double v = g * sample[static_cast<std::size_t>(k)];
      if (len < static_cast<std::int64_t>(sample.size()) && k > len - choke) {
        v *= static_cast<double>(len - k) / static_cast<double>(choke);
      }
      bus.l[static_cast<std::size_t>(h.at + k)] += static_cast<float>(v * pan.l);
      bus.r[static_cast<std::size_t>(h.at + k)] += static_cast<float>(v * pan.r);
    }
  }
}

// Adds a voice with a short release at its end so stopped notes don't click.
void add_voice(std::vector<float>& bus, std::int64_t at, std::vector<float>& voice, double gain) {
  const std::size_t release = std::min<std::size_t>(voice.size() / 2, 441);
  for (std::size_t k = 0; k < release; ++k) {
    voice[voice.size() - release + k] *=
        static_cast<float>(1.0 - static_cast<double>(k + 1) / static_cast<double>(release));
  }
  mix_into(bus, voice, at, gain);
}

void render_bass(const std::vector<Note>& notes, const Style& style, std::vector<float>& bus) {
  std::vector<float> voice;
  const double drive = db_to_gain(2.0 + 16.0 * style.bass_drive);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const Note& n = notes[i];
    const std::int64_t len = std::min<std::int64_t>(n.end, static_cast<std::int64_t>(bus.size())) -
                             n.start + (n.ring ? 0 : seconds_to_frames(0.01));
    if (len <= 0) continue;
    voice.assign(static_cast<std::size_t>(len), 0.0f);
    PluckParams params;
    params.hz = midi_to_hz(n.pitches[0]);
    params.t60 = n.ring ? 4.0 : 2.2;
    params.bright = 0.3 + 0.5 * style.bass_tone;
    params.pick = 0.22;
    params.tone = 0.3 + 0.5 * style.bass_tone;
    params.seed = mix_seed(style.seed + 7, i);
    pluck(params, voice);
    Biquad lp = Biquad::lowpass(500.0 + 2500.0 * style.bass_tone, 0.8);
    Biquad lp2 = Biquad::lowpass(700.0 + 3000.0 * style.bass_tone, 0.6);
    // The sub is a sine from a rotating phasor, decaying by a constant factor per frame.
    const double step = 2.0 * kPi * params.hz / kSampleRate;
    const double rc = std::cos(step), rs = std::sin(step);
    const double decay = std::exp(-1.0 / ((n.ring ? 1.6 : 0.9) * kSampleRate));
    double re = 1.0, im = 0.0, amp = 1.0;
    const double norm = 1.0 / soft_clip(drive);
    for (std::size_t k = 0; k < voice.size(); ++k) {
      const double sub = im * amp;
      const double r2 = re * rc - im * rs;
      im = re * rs + im * rc;
      re = r2;
      amp *= decay;
      const double y = soft_clip(drive * (0.5 * voice[k] + 0.5 * sub)) * norm;
      voice[k] = static_cast<float>(lp2.process(lp.process(y)) * n.velocity);
    }
    add_voice(bus, n.start, voice, 1.0);
  }
}

// One take of the rhythm guitar: strings into a shared amp, like a real guitar into its amp.
void render_guitar_take(const std::vector<Note>& notes, const Style& style, int take,
                        std::vector<float>& out) {
  std::vector<float> dry(out.size(), 0.0f);
  std::vector<float> voice;
  const std::int64_t late = take == 0 ? 0 : seconds_to_frames(0.004);
  const double detune = take == 0 ? 0.0 : 0.05;
  const auto frames = static_cast<std::int64_t>(out.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const Note& n = notes[i];
    const std::size_t strings = n.pitches.size();
    const double spread = style.strum_ms * (n.muted ? 0.3 : 1.0) / 1000.0;
    for (std::size_t p = 0; p < strings; ++p) {
      const double frac =
          strings > 1 ? static_cast<double>(p) / static_cast<double>(strings - 1) : 0;
      const std::int64_t at = n.start + late + seconds_to_frames(spread * frac);
      std::int64_t end = std::min(n.end + (n.ring ? 0 : seconds_to_frames(0.012)), frames);
      if (n.muted) end = std::min(end, at + seconds_to_frames(0.2));
      if (end <= at) continue;
      voice.assign(static_cast<std::size_t>(end - at), 0.0f);
      PluckParams params;
      params.hz = midi_to_hz(n.pitches[p] + detune);
      params.t60 = n.muted ? 0.16 : n.ring ? 4.5 : 3.0;
      params.bright = n.muted ? 0.15 : 0.55 + 0.4 * style.bright;
      params.pick = 0.12 + 0.03 * static_cast<double>(take);
      params.tone = n.muted ? 0.35 : 0.6 + 0.4 * style.bright;
      params.seed = mix_seed(style.seed * 31 + static_cast<std::uint64_t>(take), i * 8 + p);
      pluck(params, voice);
      add_voice(dry, at, voice, n.velocity * (n.up ? 0.8 : 1.0));
    }
  }
  Overdrive amp(style.drive, style.bright, 90.0);
  Biquad air = Biquad::highshelf(4000.0, 0.7, 2.0 + 5.0 * style.bright);
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[k] = static_cast<float>(air.process(amp.process(0.6 * dry[k])));
  }
}

}  // namespace

Stereo render_backing(const Arrangement& arr, const Style& style) {
  DenormalGuard guard;
  const auto frames = static_cast<std::size_t>(std::max<std::int64_t>(arr.frames, 0));
  const Schedule plan = schedule(arr, style);

  Stereo drums(frames);
  render_drums(plan.drums, style, drums);
  std::vector<float> bass(frames, 0.0f);
  render_bass(plan.bass, style, bass);
  std::vector<float> gl(frames, 0.0f), gr(frames, 0.0f);
  render_guitar_take(plan.guitar, style, 0, gl);
  render_guitar_take(plan.guitar, style, 1, gr);

  const double gd = db_to_gain(style.drums_level) * 1.4;
  const double gb = db_to_gain(style.bass_level) * 1.0;
  const double gg = db_to_gain(style.guitar_level) * 0.24;
  Stereo mix(frames);
  std::vector<float> send(frames);
  const Pan left(-0.8), right(0.8);
  for (std::size_t k = 0; k < frames; ++k) {
    const double l = gd * drums.l[k] + gb * bass[k] + gg * (left.l * gl[k] + right.l * gr[k]);
    const double r = gd * drums.r[k] + gb * bass[k] + gg * (left.r * gl[k] + right.r * gr[k]);
    mix.l[k] = static_cast<float>(l);
    mix.r[k] = static_cast<float>(r);
    send[k] = static_cast<float>(0.5 * gd * (drums.l[k] + drums.r[k]) + 0.4 * gg * (gl[k] + gr[k]));
  }
  add_room(send, mix, style.room);

  // Ending: the closing chord rings, then everything fades to silence at the very end.
  Biquad hl = Biquad::highpass(28.0, 0.7), hr = Biquad::highpass(28.0, 0.7);
  const double fade_from = std::max(arr.final_time + 0.3, arr.end - 2.2);
  const auto f0 = static_cast<std::size_t>(std::max<std::int64_t>(0, seconds_to_frames(fade_from)));
  for (std::size_t k = 0; k < frames; ++k) {
    double g = 1.0;
    if (k >= f0 && frames > f0) {
      const double x = static_cast<double>(k - f0) / static_cast<double>(frames - f0);
      g = 0.5 + 0.5 * std::cos(kPi * x);
    }
    mix.l[k] = static_cast<float>(hl.process(mix.l[k]) * g);
    mix.r[k] = static_cast<float>(hr.process(mix.r[k]) * g);
  }
  return mix;
}

}  // namespace tf::music
