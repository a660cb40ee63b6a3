#include "core/volumes.hpp"

#include <algorithm>

namespace tf {

void VolumeAudio::set_volume(SoundGroup group, double volume) {
  const double v = std::clamp(volume, 0.0, 1.0);
  double& now = volumes_[static_cast<size_t>(group)];
  if (now == v) return;
  now = v;
  for (const auto& [id, gain] : gains_) {
    if (group_of_(id) == group && inner_.is_playing(id)) inner_.set_gain(id, gain * v);
  }
}

void VolumeAudio::play(int id, int priority) {
  inner_.play(id, priority);
  gains_[id] = 1;  // a new instance starts at the game's gain 1
  // The mixer starts an instance begun in this frame at this gain, without a glide.
  if (const double v = volume_of(id); v != 1) inner_.set_gain(id, v);
}

void VolumeAudio::play_from(int id, int priority, int64_t from_us) {
  inner_.play_from(id, priority, from_us);
  gains_[id] = 1;
  if (const double v = volume_of(id); v != 1) inner_.set_gain(id, v);
}

void VolumeAudio::set_gain(int id, double gain) {
  gains_[id] = gain;
  inner_.set_gain(id, gain * volume_of(id));
}

}  // namespace tf
