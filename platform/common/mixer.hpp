// Our mixer for real sound devices: OGG Vorbis recordings decoded as they play (a few thousand
// samples ahead at most) and mixed into interleaved stereo float. The game calls the Audio methods
// from its own thread; the device (an SDL callback, a browser audio callback) calls render() from
// another. Time is counted in rendered samples, so a recording ends when the device has consumed
// its whole length.
//
// Every call a frame makes takes effect together, on one output sample: with a device that says
// when it plays what (render with a time), the one heard lead_us() after the frame began, so what
// a frame starts, pauses or silences is heard at a fixed distance from its picture whatever the
// moment the device happens to ask for samples; without, on the first sample of the next render.
// A call that reaches the device after its sample (a frame that ran long) takes effect at once,
// but a recording it starts is still placed on the sample meant for it: it begins that far in.
// Each recording is then kept in step with the frame clock by that clock (a late or dropped block
// is caught up, a device clock a little off followed by playing imperceptibly faster or slower).
// Gains glide to their new value over a few milliseconds instead of stepping, and the sum goes
// through a true-peak limiter (platform/common/peak_limiter) instead of being clipped.
//
// Priorities matter only when every one of kMaxVoices voices sounds: a new recording then takes
// the voice of the least important one (the oldest among equals) whose priority is not above
// its own, or is not played at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.hpp"
#include "platform/common/output_clock.hpp"
#include "platform/common/peak_limiter.hpp"

namespace tf {

class Mixer final : public Audio {
 public:
  static constexpr int kMaxVoices = 32;
  static constexpr int kChunkFrames = 512;  // render() works in pieces of at most this many
  static constexpr double kGainRampSeconds = 0.005;
  // Keeping each recording in step with the frame clock: beyond kJumpSeconds off it catches up at
  // once; below, it plays up to kMaxStretch faster or slower, closing kFollowPerSecond of the gap
  // each second.
  static constexpr double kJumpSeconds = 0.006;
  static constexpr double kMaxStretch = 0.002;
  static constexpr double kFollowPerSecond = 2;
  // What a frame may take, from its start to its end, for its calls still to be on time.
  static constexpr double kFrameWorkUs = 16000;

  // clock_history: see OutputClock.
  explicit Mixer(int sample_rate, int clock_history = OutputClock::kHistory);
  ~Mixer() override;
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  void register_sound(int id, const std::string& file) override;
  void play(int id, int priority) override;
  void play_from(int id, int priority, int64_t from_us) override;
  bool is_playing(int id) const override;
  void set_gain(int id, double gain) override;
  void pause(int id) override;
  void resume_all() override;
  void stop(int id) override;
  void stop_all() override;
  void delay_start(int id, int64_t us) override;
  // Commits what is left of the frame before; with no device (driven_by_advance) also renders the
  // frame's worth of samples into nothing, so recordings end by the simulated clock.
  void advance(int64_t microseconds) override;
  void end_frame() override { commit(); }
  int64_t lead_us() const override { return lead_us_; }

  // Game side: every call since the last commit takes effect together (see above). end_frame()
  // commits; so does the next frame's begin_frame() or advance(), for a frame that did not end.
  void commit();
  void set_driven_by_advance(bool on) { driven_by_advance_ = on; }
  // Platform side, once the device is open: it reports blocks `latency_us` before they are heard
  // and asks for `block_frames` at a time. Calls are then heard lead_us() after their frame began.
  void schedule(double latency_us, int block_frames);
  // Platform side, as each frame begins: its start on the frame clock, in microseconds.
  void begin_frame(double start_us);

  // Device side: fills frames * 2 floats (left, right). With heard_us, the device also says when
  // the first of these frames will be heard, on the frame clock (NaN: it cannot tell yet).
  void render(float* out, int frames);
  void render(float* out, int frames, double heard_us);

  int sample_rate() const { return rate_; }
  // The file registered for a sound id; empty when there is none.
  std::string file(int id) const {
    const auto f = files_.find(id);
    return f == files_.end() ? std::string() : f->second;
  }
  int64_t frames_rendered() const { return frames_rendered_.load(); }
  // Game side: whether any recording has been asked to play yet.
  bool started_any() const { return serial_ > 0; }
  // Sample index (counted in rendered frames) on which the newest instance of a sound has its first
  // sample: where it began, or for a start that reached the device after that sample had gone,
  // where it would have begun (it then began that far into its recording); -1 if none has
  // started yet.
  int64_t start_frame(int id) const;
  // How far into its recording the newest sounding instance of a sound is; -1 if none sounds.
  double played_seconds(int id) const;
  // The sample on which each sound's latest instance has its first sample (as start_frame), ended
  // or not.
  std::map<int, int64_t> last_starts() const;
  // Output samples the limiter holds back; output sample n is the mix of sample n - this.
  int output_delay_frames() const { return limiter_.delay_frames(); }
  int gain_ramp_frames() const { return ramp_frames_; }
  const OutputClock& clock() const { return clock_; }
  // Calls that reached the device after their sample had been rendered.
  int64_t late_calls() const { return late_.load(); }
  // The limiter's lowest gain so far (1: nothing has ever been limited).
  double limiter_min_gain() const;

 private:
  struct Shared;  // what both threads see of one instance
  struct Voice;   // the decoder's side, owned by whoever holds it
  struct Command;

  void prune();
  bool make_room(int priority);
  // meant: the mix sample the command's frame meant it for, when the clock can place it.
  void apply(Command& c, int64_t now, std::optional<int64_t> meant);
  bool mix(Voice& v, float* out, int frames, int64_t now);
  void follow(Voice& v, int64_t now);
  template <typename F>
  void for_pending(int id, F&& f);

  const int rate_;
  const int ramp_frames_;
  bool driven_by_advance_ = false;
  double advance_remainder_ = 0;
  std::map<int, std::string> files_;
  uint64_t serial_ = 0;

  // Game side.
  std::vector<std::shared_ptr<Shared>> live_;  // started or pending, not known to have ended
  std::vector<Command> frame_;                 // this frame's calls, in order, not yet committed
  int64_t lead_us_ = 0;
  double frame_start_us_ = 0;
  bool have_frame_start_ = false;

  // Between the two.
  mutable std::mutex queue_mutex_;
  std::vector<Command> queue_;
  OutputClock clock_;
  std::atomic<int64_t> late_{0};

  // Device side.
  mutable std::mutex render_mutex_;  // render() is not reentrant; advance() may render too
  std::vector<std::unique_ptr<Voice>> voices_;
  std::deque<Command> due_;  // committed, waiting for their sample
  std::map<int, int64_t> last_starts_;
  int64_t clockless_frames_ = 0;  // rendered while calls wait for the clock's first report
  PeakLimiter limiter_;
  std::atomic<int64_t> frames_rendered_{0};
};

}  // namespace tf
