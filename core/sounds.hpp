// Sound ids: the recording slots of the songs (0..27), the two click sounds and the calibration
// screen's click track.
#pragma once

#include <string>

namespace tf {

inline constexpr int kSndPlay = 1000;
inline constexpr int kSndNext = 1001;
inline constexpr int kSndCalibrar = 1002;  // the calibration screen's click track
inline constexpr int kSoundPriority = 10;

inline std::string sound_name(int id) {
  if (id == kSndPlay) return "snd_Play";
  if (id == kSndNext) return "snd_next";
  if (id == kSndCalibrar) return "snd_calibrar";
  return (id < 10 ? "slot0" : "slot") + std::to_string(id);
}

// File of a sound inside the assets folder.
inline std::string sound_file(int id) {
  return "sounds/" + sound_name(id) + ".ogg";
}

}  // namespace tf
