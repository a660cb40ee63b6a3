#include "platform/common/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "platform/content_faults.hpp"
#include "platform/desktop/guarded_vorbis.h"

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
  bool paused = false;
  bool eof = false;
  // Decoded source frames (stereo) not yet fully used; pos is the read position within them.
  std::vector<float> src;
  double pos = 0;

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
  std::vector<std::unique_ptr<Voice>> starts;
};

Mixer::Mixer(int sample_rate) : rate_(sample_rate > 0 ? sample_rate : 44100) {
  scratch_.resize(kChunkFrames * 2);
}

Mixer::~Mixer() = default;

void Mixer::register_sound(int id, const std::string& file) {
  files_[id] = file;
}

void Mixer::send(Command c) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(c));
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
  auto p = std::find_if(pending_.begin(), pending_.end(),
                        [&](const std::unique_ptr<Voice>& v) { return v->shared == s; });
  if (p != pending_.end()) {
    pending_.erase(p);
  } else {
    Command c(Command::Kind::kStop);
    c.serial = s->serial;
    send(std::move(c));
  }
  return true;
}

void Mixer::play(int id, int priority) {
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
  if (!make_room(priority)) {
    stb_vorbis_close(dec);
    return;
  }
  auto v = std::make_unique<Voice>();
  v->decoder = dec;
  v->channels = info.channels;
  v->step = static_cast<double>(info.sample_rate) / rate_;
  v->shared = std::make_shared<Shared>();
  v->shared->id = id;
  v->shared->priority = priority;
  v->shared->serial = ++serial_;
  live_.push_back(v->shared);
  pending_.push_back(std::move(v));
}

void Mixer::commit() {
  if (pending_.empty()) return;
  Command c(Command::Kind::kStart);
  c.starts = std::move(pending_);
  pending_.clear();
  send(std::move(c));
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

void Mixer::set_gain(int id, double gain) {
  const auto g = static_cast<float>(std::max(0.0, gain));
  for (auto& v : pending_)
    if (v->shared->id == id) v->gain = g;
  Command c(Command::Kind::kGain);
  c.id = id;
  c.gain = g;
  send(std::move(c));
}

void Mixer::pause(int id) {
  for (auto& v : pending_)
    if (v->shared->id == id) v->paused = true;
  Command c(Command::Kind::kPause);
  c.id = id;
  send(std::move(c));
}

void Mixer::resume_all() {
  for (auto& v : pending_) v->paused = false;
  send(Command(Command::Kind::kResumeAll));
}

void Mixer::stop_all() {
  for (auto& s : live_) s->ended = true;
  live_.clear();
  pending_.clear();
  send(Command(Command::Kind::kStopAll));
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

void Mixer::apply(Command& c, int64_t at_frame) {
  switch (c.kind) {
    case Command::Kind::kStart:
      for (auto& v : c.starts) {
        v->shared->start = at_frame;
        voices_.push_back(std::move(v));
      }
      break;
    case Command::Kind::kGain:
      for (auto& v : voices_)
        if (v->shared->id == c.id) v->gain = c.gain;
      break;
    case Command::Kind::kPause:
      for (auto& v : voices_)
        if (v->shared->id == c.id) v->paused = true;
      break;
    case Command::Kind::kResumeAll:
      for (auto& v : voices_) v->paused = false;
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

bool Mixer::mix(Voice& v, float* out, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (!source_ready(v)) return false;
    const size_t have = v.src.size() / 2;
    const auto base = static_cast<size_t>(v.pos);
    const float frac = static_cast<float>(v.pos - static_cast<double>(base));
    const float* a = &v.src[base * 2];
    const float* b = base + 1 < have ? a + 2 : a;
    out[i * 2] += v.gain * (a[0] + (b[0] - a[0]) * frac);
    out[i * 2 + 1] += v.gain * (a[1] + (b[1] - a[1]) * frac);
    v.pos += v.step;
  }
  // Ended exactly at the end of this piece: known now rather than one piece later.
  return source_ready(v);
}

void Mixer::render(float* out, int frames) {
  std::lock_guard render_lock(render_mutex_);
  while (frames > 0) {
    const int n = std::min(frames, kChunkFrames);
    {
      std::lock_guard lock(queue_mutex_);
      applying_.swap(queue_);
    }
    const int64_t now = frames_rendered_.load();
    for (Command& c : applying_) apply(c, now);
    applying_.clear();

    std::fill(out, out + n * 2, 0.0f);
    for (auto& v : voices_) {
      if (v->paused) continue;
      if (!mix(*v, out, n)) v->shared->ended = true;
    }
    std::erase_if(voices_, [](const std::unique_ptr<Voice>& v) { return v->shared->ended.load(); });
    for (int i = 0; i < n * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    frames_rendered_ += n;
    out += n * 2;
    frames -= n;
  }
}

}  // namespace tf
