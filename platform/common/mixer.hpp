// Our mixer for real sound devices: OGG Vorbis recordings decoded as they play (a few thousand
// samples ahead at most) and mixed into interleaved stereo float. The game calls the Audio methods
// from its own thread; the device (an SDL callback, a browser audio worklet) calls render() from
// another. Time is counted in rendered samples, so a recording ends when the device has consumed
// its whole length.
//
// Priorities matter only when every one of kMaxVoices voices sounds: a new recording then takes
// the voice of the least important one (the oldest among equals) whose priority is not above
// its own, or is not played at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.hpp"

namespace tf {

class Mixer final : public Audio {
 public:
  static constexpr int kMaxVoices = 32;
  static constexpr int kChunkFrames = 512;  // render() works in pieces of at most this many

  explicit Mixer(int sample_rate);
  ~Mixer() override;
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  void register_sound(int id, const std::string& file) override;
  void play(int id, int priority) override;
  bool is_playing(int id) const override;
  void set_gain(int id, double gain) override;
  void pause(int id) override;
  void resume_all() override;
  void stop_all() override;
  // Commits the frame's starts; with no device (driven_by_advance) also renders the frame's
  // worth of samples into nothing, so recordings end by the simulated clock.
  void advance(int64_t microseconds) override;

  // Game side: the recordings started since the last commit begin together, on the first sample
  // of the next render(). The platform calls this once per frame, when the frame is finished.
  void commit();
  void set_driven_by_advance(bool on) { driven_by_advance_ = on; }

  // Device side: fills frames * 2 floats (left, right).
  void render(float* out, int frames);

  int sample_rate() const { return rate_; }
  // The file registered for a sound id; empty when there is none.
  std::string file(int id) const {
    const auto f = files_.find(id);
    return f == files_.end() ? std::string() : f->second;
  }
  int64_t frames_rendered() const { return frames_rendered_.load(); }
  // Sample index (counted in rendered frames) at which the newest instance of a sound started;
  // -1 if none has started yet.
  int64_t start_frame(int id) const;

 private:
  struct Shared;  // what both threads see of one instance
  struct Voice;   // the decoder's side, owned by whoever holds it
  struct Command;

  void send(Command c);
  void prune();
  bool make_room(int priority);
  void apply(Command& c, int64_t at_frame);
  bool mix(Voice& v, float* out, int frames);

  const int rate_;
  bool driven_by_advance_ = false;
  double advance_remainder_ = 0;
  std::vector<float> scratch_;
  std::map<int, std::string> files_;
  uint64_t serial_ = 0;

  // Game side.
  std::vector<std::shared_ptr<Shared>> live_;    // started or pending, not known to have ended
  std::vector<std::unique_ptr<Voice>> pending_;  // started this frame, not yet committed

  // Between the two.
  mutable std::mutex queue_mutex_;
  std::vector<Command> queue_;

  // Device side.
  std::mutex render_mutex_;  // render() is not reentrant; advance() may render too
  std::vector<std::unique_ptr<Voice>> voices_;
  std::vector<Command> applying_;
  std::atomic<int64_t> frames_rendered_{0};
};

}  // namespace tf
