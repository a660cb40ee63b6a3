#include "platform/common/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/common/guarded_vorbis.h"
#include "platform/content_faults.hpp"

namespace tf {

struct Mixer::Shared {
  int id = 0;
  int priority = 0;
  uint64_t serial = 0;
  std::atomic<bool> ended{false};
  std::atomic<int64_t> start{-1};
};

struct Mixer::Voice {
  std::shared_ptr<Shared> shared;
  stb_vorbis* decoder = nullptr;
  int channels = 0;
  double step = 1;  // source frames per output frame
  float gain = 1;
  // A gain on its way: the value it glides to, by `ramp_step` a frame for `ramp_left` frames.
  float target = 1;
  float ramp_step = 0;
  int ramp_left = 0;
  int64_t delay = 0;   // frames after its commit's sample at which it begins
  int64_t begin = -1;  // the sample it begins on, once committed
  bool paused = false;
  bool eof = false;
  // Decoded source frames (stereo) not yet fully used; pos is the read position within them.
  std::vector<float> src;
  double pos = 0;
  // Keeping in step with the frame clock: where the recording's start is heard (NaN until the
  // output clock knows), when a pause began to be heard, the source frames played so far, the
  // step as corrected, and output frames to wait while the recording is ahead.
  double start_heard_us = std::numeric_limits<double>::quiet_NaN();
  double paused_heard_us = std::numeric_limits<double>::quiet_NaN();
  double played = 0;
  double step_now = 1;
  int64_t hold = 0;
  double source_rate = 44100;

  ~Voice() {
    if (decoder) stb_vorbis_close(decoder);
  }
};

struct Mixer::Command {
  enum class Kind { kStart, kGain, kPause, kResumeAll, kStopAll, kStop };
  explicit Command(Kind k) : kind(k) {}
  Kind kind;
  int id = 0;
  float gain = 1;
  uint64_t serial = 0;
  // When it is to be heard, on the frame clock; NaN: as soon as rendering comes to it. The
  // device side turns it into a sample by its clock, so a clock that knows nothing yet when the
  // frame ends (the device's first request still to come) is no matter.
  double heard_us = std::numeric_limits<double>::quiet_NaN();
  std::unique_ptr<Voice> start;
};

Mixer::Mixer(int sample_rate, int clock_history)
    : rate_(sample_rate > 0 ? sample_rate : 44100),
      ramp_frames_(std::max(1, static_cast<int>(std::lround(kGainRampSeconds * rate_)))),
      clock_(rate_, clock_history),
      limiter_(rate_) {}

Mixer::~Mixer() = default;

void Mixer::register_sound(int id, const std::string& file) {
  files_[id] = file;
}

template <typename F>
void Mixer::for_pending(int id, F&& f) {
  for (Command& c : frame_) {
    if (c.kind == Command::Kind::kStart && c.start->shared->id == id) f(*c.start);
  }
}

void Mixer::prune() {
  std::erase_if(live_, [](const std::shared_ptr<Shared>& s) { return s->ended.load(); });
}

bool Mixer::make_room(int priority) {
  prune();
  if (static_cast<int>(live_.size()) < kMaxVoices) return true;
  // live_ is in start order, so the first least important one is the oldest of its rank.
  auto victim = live_.end();
  for (auto it = live_.begin(); it != live_.end(); ++it) {
    if ((*it)->priority <= priority &&
        (victim == live_.end() || (*it)->priority < (*victim)->priority))
      victim = it;
  }
  if (victim == live_.end()) return false;
  std::shared_ptr<Shared> s = *victim;
  s->ended = true;
  live_.erase(victim);
  const auto p = std::find_if(frame_.begin(), frame_.end(), [&](const Command& c) {
    return c.kind == Command::Kind::kStart && c.start->shared == s;
  });
  if (p != frame_.end()) {
    frame_.erase(p);
  } else {
    Command c(Command::Kind::kStop);
    c.serial = s->serial;
    frame_.push_back(std::move(c));
  }
  return true;
}

void Mixer::play(int id, int priority) {
  play_from(id, priority, 0);
}

void Mixer::play_from(int id, int priority, int64_t from_us) {
  auto f = files_.find(id);
  if (f == files_.end()) return;
  // Opening reads the headers only; the audio is decoded as it plays.
  int error = 0;
  stb_vorbis* dec = tf_vorbis_open_filename(f->second.c_str(), &error);
  if (!dec) {
    std::error_code ec;
    report_content_fault(f->second,
                         std::filesystem::exists(f->second, ec)
                             ? "not an OGG Vorbis recording we can play (decoder error " +
                                   std::to_string(error) + ")"
                             : std::string("missing"));
    return;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(dec);
  if (info.channels < 1 || info.sample_rate == 0) {
    report_content_fault(f->second, "a recording of no channels or no sample rate");
    stb_vorbis_close(dec);
    return;
  }
  if (!usable_sample_rate(info.sample_rate)) {
    report_content_fault(f->second, "a sample rate of " + std::to_string(info.sample_rate) +
                                        " Hz (recordings have 8000 to 192000)");
    stb_vorbis_close(dec);
    return;
  }
  // The decoder finds the page holding the sample by itself; a start past the end plays nothing.
  if (from_us > 0 && !stb_vorbis_seek(dec, static_cast<unsigned>(static_cast<double>(from_us) *
                                                                 info.sample_rate / 1e6))) {
    stb_vorbis_close(dec);
    return;
  }
  if (!make_room(priority)) {
    stb_vorbis_close(dec);
    return;
  }
  auto v = std::make_unique<Voice>();
  v->decoder = dec;
  v->channels = info.channels;
  v->step = v->step_now = static_cast<double>(info.sample_rate) / rate_;
  v->source_rate = info.sample_rate;
  v->shared = std::make_shared<Shared>();
  v->shared->id = id;
  v->shared->priority = priority;
  v->shared->serial = ++serial_;
  live_.push_back(v->shared);
  Command c(Command::Kind::kStart);
  c.start = std::move(v);
  frame_.push_back(std::move(c));
}

void Mixer::schedule(double latency_us, int block_frames) {
  // A frame's calls must reach the device before it renders the block holding their sample: after
  // the frame's work, the device's latency and up to one block of waiting for its next request,
  // and the limiter's look-ahead. Whole milliseconds, the same on every run.
  const double us =
      kFrameWorkUs + std::max(0.0, latency_us) +
      (static_cast<double>(std::max(0, block_frames)) + limiter_.delay_frames()) * 1e6 / rate_;
  lead_us_ = static_cast<int64_t>(std::ceil(us / 1000.0)) * 1000;
}

void Mixer::begin_frame(double start_us) {
  commit();
  frame_start_us_ = start_us;
  have_frame_start_ = true;
}

void Mixer::commit() {
  if (frame_.empty()) return;
  const double heard = lead_us_ > 0 && have_frame_start_
                           ? frame_start_us_ + static_cast<double>(lead_us_)
                           : std::numeric_limits<double>::quiet_NaN();
  std::lock_guard lock(queue_mutex_);
  for (Command& c : frame_) {
    c.heard_us = heard;
    queue_.push_back(std::move(c));
  }
  frame_.clear();
}

bool Mixer::is_playing(int id) const {
  return std::any_of(live_.begin(), live_.end(), [&](const std::shared_ptr<Shared>& s) {
    return s->id == id && !s->ended.load();
  });
}

int64_t Mixer::start_frame(int id) const {
  for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
    if ((*it)->id == id) return (*it)->start.load();
  }
  return -1;
}

double Mixer::played_seconds(int id) const {
  std::lock_guard lock(render_mutex_);
  for (auto it = voices_.rbegin(); it != voices_.rend(); ++it)
    if ((*it)->shared->id == id) return (*it)->played / (*it)->source_rate;
  return -1;
}

std::map<int, int64_t> Mixer::last_starts() const {
  std::lock_guard lock(render_mutex_);
  return last_starts_;
}

double Mixer::limiter_min_gain() const {
  std::lock_guard lock(render_mutex_);
  return limiter_.min_gain();
}

void Mixer::set_gain(int id, double gain) {
  const auto g = static_cast<float>(std::max(0.0, gain));
  // A recording started in this frame begins at this gain, without a glide.
  for_pending(id, [&](Voice& v) { v.gain = v.target = g; });
  Command c(Command::Kind::kGain);
  c.id = id;
  c.gain = g;
  frame_.push_back(std::move(c));
}

void Mixer::pause(int id) {
  Command c(Command::Kind::kPause);
  c.id = id;
  frame_.push_back(std::move(c));
}

void Mixer::resume_all() {
  frame_.push_back(Command(Command::Kind::kResumeAll));
}

void Mixer::stop(int id) {
  for (auto it = live_.begin(); it != live_.end();) {
    const std::shared_ptr<Shared> s = *it;
    if (s->id != id) {
      ++it;
      continue;
    }
    s->ended = true;
    it = live_.erase(it);
    // Started in this frame: it never reaches the device.
    const auto p = std::find_if(frame_.begin(), frame_.end(), [&](const Command& c) {
      return c.kind == Command::Kind::kStart && c.start->shared == s;
    });
    if (p != frame_.end()) {
      frame_.erase(p);
    } else {
      Command c(Command::Kind::kStop);
      c.serial = s->serial;
      frame_.push_back(std::move(c));
    }
  }
}

void Mixer::stop_all() {
  for (auto& s : live_) s->ended = true;
  live_.clear();
  frame_.push_back(Command(Command::Kind::kStopAll));
}

void Mixer::delay_start(int id, int64_t us) {
  if (us <= 0) return;
  const auto frames = static_cast<int64_t>(std::llround(static_cast<double>(us) * rate_ / 1e6));
  for_pending(id, [&](Voice& v) { v.delay += frames; });
}

void Mixer::advance(int64_t microseconds) {
  commit();
  prune();
  if (!driven_by_advance_ || microseconds <= 0) return;
  const double exact = static_cast<double>(microseconds) * rate_ / 1e6 + advance_remainder_;
  auto frames = static_cast<int64_t>(std::floor(exact));
  advance_remainder_ = exact - static_cast<double>(frames);
  std::vector<float> sink(kChunkFrames * 2);
  while (frames > 0) {
    const int n = static_cast<int>(std::min<int64_t>(frames, kChunkFrames));
    render(sink.data(), n);
    frames -= n;
  }
  prune();
}

// ---- Device side ----

void Mixer::apply(Command& c, int64_t now, std::optional<int64_t> meant) {
  switch (c.kind) {
    case Command::Kind::kStart: {
      Voice& v = *c.start;
      // Its first sample belongs on the sample its frame meant, whatever frame comes to apply it:
      // a start that comes after that sample has gone begins as far into the recording (and the
      // follower keeps it there), so a frame that ran long leaves the music no lasting gap.
      const int64_t first = (meant ? *meant : now) + v.delay;
      v.begin = std::max(first, now);
      if (first < now) {
        const double skipped = static_cast<double>(now - first) * v.step;
        v.pos += skipped;
        v.played += skipped;
      }
      v.shared->start = first;
      last_starts_[v.shared->id] = first;
      voices_.push_back(std::move(c.start));
      break;
    }
    case Command::Kind::kGain:
      for (auto& v : voices_) {
        if (v->shared->id != c.id) continue;
        v->target = c.gain;
        if (v->begin > now || v->gain == c.gain) {
          v->gain = c.gain;  // not sounding yet, or already there
          v->ramp_left = 0;
        } else {
          v->ramp_left = ramp_frames_;
          v->ramp_step = (c.gain - v->gain) / static_cast<float>(ramp_frames_);
        }
      }
      break;
    case Command::Kind::kPause:
      for (auto& v : voices_) {
        if (v->shared->id != c.id || v->paused) continue;
        v->paused = true;
        if (const auto h = clock_.heard_at(now + limiter_.delay_frames())) v->paused_heard_us = *h;
      }
      break;
    case Command::Kind::kResumeAll:
      for (auto& v : voices_) {
        if (!v->paused) continue;
        v->paused = false;
        // The pause moves the recording's start on by as long as it was heard.
        const auto h = clock_.heard_at(now + limiter_.delay_frames());
        if (h && !std::isnan(v->paused_heard_us)) v->start_heard_us += *h - v->paused_heard_us;
        v->paused_heard_us = std::numeric_limits<double>::quiet_NaN();
      }
      break;
    case Command::Kind::kStopAll:
      for (auto& v : voices_) v->shared->ended = true;
      voices_.clear();
      break;
    case Command::Kind::kStop:
      std::erase_if(voices_,
                    [&](const std::unique_ptr<Voice>& v) { return v->shared->serial == c.serial; });
      break;
  }
}

namespace {

// Makes the source frames at the read position (and the next one, for the interpolation)
// available, decoding as needed; false once the position is past the recording's end.
template <typename Voice>
bool source_ready(Voice& v) {
  auto base = static_cast<size_t>(v.pos);
  while (base + 1 >= v.src.size() / 2 && !v.eof) {
    const size_t drop = std::min(base, v.src.size() / 2);
    v.src.erase(v.src.begin(), v.src.begin() + static_cast<std::ptrdiff_t>(drop * 2));
    v.pos -= static_cast<double>(drop);
    base -= drop;
    int ch = 0;
    float** data = nullptr;
    const int n = stb_vorbis_get_frame_float(v.decoder, &ch, &data);
    if (n <= 0) {
      v.eof = true;
      break;
    }
    const size_t old = v.src.size();
    v.src.resize(old + static_cast<size_t>(n) * 2);
    float* dst = v.src.data() + old;
    for (int k = 0; k < n; ++k) {
      dst[k * 2] = data[0][k];
      dst[k * 2 + 1] = ch > 1 ? data[1][k] : data[0][k];
    }
  }
  return base < v.src.size() / 2;
}

}  // namespace

bool Mixer::mix(Voice& v, float* out, int frames, int64_t now) {
  int i = 0;
  if (v.begin > now) i = static_cast<int>(std::min<int64_t>(frames, v.begin - now));
  for (; i < frames; ++i) {
    if (v.hold > 0) {  // ahead of the frame clock: wait
      --v.hold;
      continue;
    }
    if (!source_ready(v)) return false;
    const size_t have = v.src.size() / 2;
    const auto base = static_cast<size_t>(v.pos);
    const float frac = static_cast<float>(v.pos - static_cast<double>(base));
    const float* a = &v.src[base * 2];
    const float* b = base + 1 < have ? a + 2 : a;
    if (v.ramp_left > 0) {
      v.gain = --v.ramp_left == 0 ? v.target : v.gain + v.ramp_step;
    }
    out[i * 2] += v.gain * (a[0] + (b[0] - a[0]) * frac);
    out[i * 2 + 1] += v.gain * (a[1] + (b[1] - a[1]) * frac);
    v.pos += v.step_now;
    v.played += v.step_now;
  }
  // Ended exactly at the end of this piece: known now rather than one piece later.
  return source_ready(v);
}

void Mixer::follow(Voice& v, int64_t now) {
  // Where the recording should be, by when this sample is heard, against where it is: a device
  // that delivered a block late (or dropped one), or whose clock runs a little off the frame
  // clock's, would otherwise leave the music behind or ahead of the discs for the rest of the song.
  if (v.paused || v.begin > now || v.hold > 0 || !clock_.valid()) return;
  const double heard = *clock_.heard_at(now + limiter_.delay_frames());
  if (std::isnan(v.start_heard_us)) v.start_heard_us = heard - v.played / v.source_rate * 1e6;
  const double behind = (heard - v.start_heard_us) / 1e6 * v.source_rate - v.played;
  const double behind_s = behind / v.source_rate;
  v.step_now = v.step;
  if (std::abs(behind_s) > kJumpSeconds) {
    // A gap, or a clock that jumped: catch up at once (or wait), as a glitch already sounds.
    if (behind > 0) {
      v.pos += behind;
      v.played += behind;
    } else {
      v.hold = static_cast<int64_t>(-behind / v.step);
    }
  } else {
    // A little off: play a little faster or slower until in step, too little to hear.
    v.step_now = v.step * (1 + std::clamp(behind_s * kFollowPerSecond, -kMaxStretch, kMaxStretch));
  }
}

void Mixer::render(float* out, int frames, double heard_us) {
  if (!std::isnan(heard_us)) clock_.block(frames_rendered_.load(), heard_us);
  render(out, frames);
}

void Mixer::render(float* out, int frames) {
  std::lock_guard render_lock(render_mutex_);
  {
    std::lock_guard lock(queue_mutex_);
    for (Command& c : queue_) due_.push_back(std::move(c));
    queue_.clear();
  }
  // The mix sample on which a command takes effect (output sample less the limiter's delay).
  // A scheduled call waits for the device's first report (half a second at most: a device that
  // says nothing plays it at once).
  // Nothing when the clock cannot place it (no time, or no report yet).
  const auto meant_sample = [&](const Command& c) -> std::optional<int64_t> {
    if (std::isnan(c.heard_us)) return std::nullopt;
    const auto out = clock_.sample_at(c.heard_us);
    if (!out) return std::nullopt;
    return *out - limiter_.delay_frames();
  };
  const auto sample_of = [&](const Command& c, int64_t now) {
    if (const auto meant = meant_sample(c)) return *meant;
    if (std::isnan(c.heard_us)) return now;
    return clockless_frames_ < rate_ / 2 ? now + kChunkFrames : now;
  };
  while (frames > 0) {
    const int64_t now = frames_rendered_.load();
    int64_t next = -1;
    while (!due_.empty() && (next = sample_of(due_.front(), now)) <= now) {
      if (next < now) ++late_;  // its sample is gone
      apply(due_.front(), now, meant_sample(due_.front()));
      due_.pop_front();
    }
    // The piece ends where the next command takes effect, so each does on its own sample.
    int n = std::min(frames, kChunkFrames);
    if (!due_.empty()) n = static_cast<int>(std::min<int64_t>(n, next - now));

    std::fill(out, out + n * 2, 0.0f);
    for (auto& v : voices_) follow(*v, now);
    for (auto& v : voices_) {
      if (v->paused) {
        if (v->begin > now) v->shared->start = v->begin += n;  // a start still to come waits too
        continue;
      }
      if (!mix(*v, out, n, now)) v->shared->ended = true;
    }
    std::erase_if(voices_, [](const std::unique_ptr<Voice>& v) { return v->shared->ended.load(); });
    clockless_frames_ = clock_.valid() || due_.empty() ? 0 : clockless_frames_ + n;
    limiter_.process(out, n);
    frames_rendered_ += n;
    out += n * 2;
    frames -= n;
  }
}

}  // namespace tf
