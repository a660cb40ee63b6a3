#include "tools/music/ogg_io.hpp"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/common/guarded_vorbis.h"

namespace tf::music {

namespace {
void append_page(std::vector<std::uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}
}  // namespace

std::vector<std::uint8_t> encode_ogg(const Stereo& audio, const std::string& title, float quality,
                                     int sample_rate, int channels) {
  std::vector<std::uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if ((channels != 1 && channels != 2) ||
      vorbis_encode_init_vbr(&vi, channels, sample_rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  if (!title.empty()) vorbis_comment_add_tag(&vc, "TITLE", title.c_str());

  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, kOggSerial);

  ogg_packet header, header_comm, header_code;
  vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &header_comm);
  ogg_stream_packetin(&os, &header_code);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) append_page(out, page);

  const std::size_t frames = audio.size();
  constexpr std::size_t kChunk = 4096;
  std::size_t pos = 0;
  bool eos = false;
  bool ended = false;
  while (!eos) {
    const std::size_t n = std::min(kChunk, frames - pos);
    if (n == 0) {
      if (ended) break;  // the encoder has flushed everything it will
      vorbis_analysis_wrote(&vd, 0);
      ended = true;
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      std::copy_n(audio.l.data() + pos, n, buf[0]);
      if (channels == 2) std::copy_n(audio.r.data() + pos, n, buf[1]);
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &page) != 0) {
          append_page(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::optional<Decoded> decode_ogg(const std::vector<std::uint8_t>& bytes, std::string* error) {
  int err = 0;
  stb_vorbis* v = tf_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &err);
  if (!v) {
    if (error)
      *error = "not a readable OGG Vorbis stream (decoder error " + std::to_string(err) + ")";
    return std::nullopt;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(v);
  Decoded d;
  d.channels = info.channels;
  d.sample_rate = static_cast<int>(info.sample_rate);
  const unsigned total = stb_vorbis_stream_length_in_samples(v);
  d.audio.l.reserve(total);
  d.audio.r.reserve(total);
  std::vector<float> buf(4096 * static_cast<std::size_t>(std::max(1, info.channels)));
  for (;;) {
    const int got = stb_vorbis_get_samples_float_interleaved(v, info.channels, buf.data(),
                                                             static_cast<int>(buf.size()));
    if (got <= 0) break;
    for (int i = 0; i < got; ++i) {
      const float l = buf[static_cast<std::size_t>(i * info.channels)];
      const float r = info.channels > 1 ? buf[static_cast<std::size_t>(i * info.channels + 1)] : l;
      d.audio.l.push_back(l);
      d.audio.r.push_back(r);
    }
  }
  stb_vorbis_close(v);
  return d;
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                std::string* error) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path,
                                                   std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path.string();
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tf::music
