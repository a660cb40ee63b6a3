// The game's decoder path: a recording opened and played to its end by the mixer, as a play does,
// and decoded whole from memory, as the content tools do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/input_file.hpp"
#include "platform/common/guarded_vorbis.h"
#include "platform/common/mixer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = tf::fuzz::as_file(data, size);
  if (file.empty()) return 0;
  {
    tf::Mixer mixer(44100);
    mixer.set_driven_by_advance(true);
    mixer.register_sound(1, file);
    mixer.play(1, 10);
    for (int i = 0; i < 600 && mixer.is_playing(1); ++i) mixer.advance(100000);
  }
  int error = 0;
  if (stb_vorbis* v = tf_vorbis_open_memory(data, static_cast<int>(size), &error)) {
    float** out = nullptr;
    int channels = 0;
    for (int i = 0; i < 100000 && stb_vorbis_get_frame_float(v, &channels, &out) > 0; ++i) {
    }
    stb_vorbis_close(v);
  }
  return 0;
}
