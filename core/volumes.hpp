// The player's three volumes (music, lead, effects), applied between the game's calls and the
// platform's mixer. The game sets its gains as it always has (the lead at 0 or 1 by its hits);
// what reaches the mixer is that gain times the volume of the sound's group, and a change of
// volume reaches every sound of the group that is playing at once. At full volume nothing is
// added: the mixer gets exactly the game's calls.
#pragma once

#include <array>
#include <functional>
#include <map>

#include "platform/audio.hpp"

namespace tf {

enum class SoundGroup { kMusic, kLead, kEffects };

class VolumeAudio final : public Audio {
 public:
  VolumeAudio(Audio& inner, std::function<SoundGroup(int)> group_of)
      : inner_(inner), group_of_(std::move(group_of)) {}

  // 0 (silent) to 1 (as recorded).
  void set_volume(SoundGroup group, double volume);
  double volume(SoundGroup group) const { return volumes_[static_cast<size_t>(group)]; }

  void register_sound(int id, const std::string& file) override { inner_.register_sound(id, file); }
  void play(int id, int priority) override;
  void play_from(int id, int priority, int64_t from_us) override;
  bool is_playing(int id) const override { return inner_.is_playing(id); }
  void set_gain(int id, double gain) override;
  void pause(int id) override { inner_.pause(id); }
  void resume_all() override { inner_.resume_all(); }
  void stop(int id) override { inner_.stop(id); }
  void stop_all() override { inner_.stop_all(); }
  void advance(int64_t us) override { inner_.advance(us); }
  void end_frame() override { inner_.end_frame(); }
  int64_t lead_us() const override { return inner_.lead_us(); }
  void delay_start(int id, int64_t us) override { inner_.delay_start(id, us); }

 private:
  double volume_of(int id) const { return volume(group_of_(id)); }

  Audio& inner_;
  std::function<SoundGroup(int)> group_of_;
  std::array<double, 3> volumes_{1, 1, 1};
  std::map<int, double> gains_;  // the game's own gain of each sound it has started
};

}  // namespace tf
