// Headless mixer: no sound device. Every playing recording advances by the simulated frame
// durations and ends at its real length, read from the OGG file's headers. A call is "heard" in
// the frame it is made (lead 0); a delayed start begins that many microseconds into the frames.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/audio.hpp"

namespace tf {

class HeadlessAudio final : public Audio {
 public:
  struct Instance {
    int id;
    int priority;
    int64_t pos_us;  // negative while a delayed start has yet to begin
    double gain;
    bool paused;
  };

  void register_sound(int id, const std::string& file) override;
  void play(int id, int priority) override;
  void play_from(int id, int priority, int64_t from_us) override;
  bool is_playing(int id) const override;
  void set_gain(int id, double gain) override;
  void pause(int id) override;
  void resume_all() override;
  void stop(int id) override;
  void stop_all() override;
  void advance(int64_t us) override;
  void delay_start(int id, int64_t us) override;
  int64_t lead_us() const override { return lead_us_; }
  // Tests: a platform whose sound is heard this long after its frame began (0 here).
  void set_lead_us(int64_t us) { lead_us_ = us; }

  // For tests and reports.
  void set_length_us(int id, int64_t us) { length_us_[id] = us; }
  int64_t length_us(int id) const;
  const std::vector<Instance>& instances() const { return instances_; }
  const Instance* find(int id) const;

 private:
  std::map<int, std::string> files_;
  mutable std::map<int, int64_t> length_us_;
  std::vector<Instance> instances_;
  size_t fresh_from_ = 0;
  int64_t lead_us_ = 0;  // instances from here on were started since the last advance()
};

}  // namespace tf
