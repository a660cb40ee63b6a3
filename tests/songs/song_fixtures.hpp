// Small song folders written by the tests themselves: standard MIDI files built event by event
// (with or without running status, meta events of any length), notes.chart text, song.ini, and
// stand-in OGG Vorbis recordings that carry a length in their headers (enough for the headless
// mixer, which never decodes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tf::test {

// One MIDI track, built event by event; delta times in ticks.
class MidiTrack {
 public:
  MidiTrack& name(const std::string& n) { return meta(0, 0x03, n); }
  MidiTrack& tempo(uint32_t delta, uint32_t us_per_beat) {
    return meta(delta, 0x51,
                {static_cast<char>(us_per_beat >> 16), static_cast<char>(us_per_beat >> 8),
                 static_cast<char>(us_per_beat)});
  }
  MidiTrack& meta(uint32_t delta, uint8_t type, const std::string& data) {
    vlq(delta);
    bytes.push_back(0xff);
    bytes.push_back(type);
    vlq(static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    last_status_ = 0;
    return *this;
  }
  MidiTrack& sysex(uint32_t delta, const std::string& data) {
    vlq(delta);
    bytes.push_back(0xf0);
    vlq(static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    last_status_ = 0;
    return *this;
  }
  // A channel message; with running status on, its status byte is left out when it repeats.
  MidiTrack& message(uint32_t delta, uint8_t status, std::vector<uint8_t> data) {
    vlq(delta);
    if (!running_ || status != last_status_) bytes.push_back(status);
    last_status_ = status;
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  MidiTrack& on(uint32_t delta, int key, int velocity = 100) {
    return message(delta, 0x90, {static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
  }
  MidiTrack& off(uint32_t delta, int key) {
    return message(delta, 0x80, {static_cast<uint8_t>(key), 64});
  }
  MidiTrack& running_status(bool on) {
    running_ = on;
    return *this;
  }
  MidiTrack& end(uint32_t delta = 0) { return meta(delta, 0x2f, ""); }
  void vlq(uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    do {
      tmp[n++] = static_cast<uint8_t>(v & 0x7f);
      v >>= 7;
    } while (v);
    for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(tmp[i] | (i ? 0x80 : 0)));
  }
  std::vector<uint8_t> bytes;

 private:
  bool running_ = false;
  uint8_t last_status_ = 0;
};

inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

inline std::vector<uint8_t> midi_file(int format, uint16_t division,
                                      const std::vector<MidiTrack>& tracks) {
  std::vector<uint8_t> b = {'M', 'T', 'h', 'd'};
  put32(b, 6);
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(format));
  b.push_back(static_cast<uint8_t>(tracks.size() >> 8));
  b.push_back(static_cast<uint8_t>(tracks.size()));
  b.push_back(static_cast<uint8_t>(division >> 8));
  b.push_back(static_cast<uint8_t>(division));
  for (const MidiTrack& t : tracks) {
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    put32(b, static_cast<uint32_t>(t.bytes.size()));
    b.insert(b.end(), t.bytes.begin(), t.bytes.end());
  }
  return b;
}

inline void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& b) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
inline void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// An OGG page: capture pattern, version, flags, granule, serial, sequence, CRC left 0 (nothing
// here checks it), segment table, body.
inline void ogg_page(std::vector<uint8_t>& b, uint8_t flags, uint64_t granule, uint32_t seq,
                     const std::vector<uint8_t>& body) {
  b.insert(b.end(), {'O', 'g', 'g', 'S', 0, flags});
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(granule >> (8 * i)));
  for (uint32_t v : {1u, seq, 0u}) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  b.push_back(1);
  b.push_back(static_cast<uint8_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
}

// A stand-in recording of the given length: a Vorbis identification header on the first page and
// the length as the last page's granule position. The headless mixer plays it for that long.
inline void write_stand_in_ogg(const std::filesystem::path& file, double seconds,
                               uint32_t rate = 44100) {
  std::vector<uint8_t> id = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2};
  for (int i = 0; i < 4; ++i) id.push_back(static_cast<uint8_t>(rate >> (8 * i)));
  id.resize(30, 0);
  id[28] = 0xb8;
  id[29] = 1;
  std::vector<uint8_t> b;
  ogg_page(b, 0x02, 0, 0, id);
  ogg_page(b, 0x04, static_cast<uint64_t>(seconds * rate), 1, {0});
  write_bytes(file, b);
}

}  // namespace tf::test
