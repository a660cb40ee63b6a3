// Builds PNG files byte by byte for the reader's tests: any header, any chunks, and zlib streams
// of stored blocks or of long runs of zeros (a few bytes for megabytes).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tf::testing {

using Bytes = std::vector<unsigned char>;

inline uint32_t crc32_of(const unsigned char* p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

inline void put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

class PngBuilder {
 public:
  PngBuilder() { out_ = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}; }
  PngBuilder& ihdr(uint32_t w, uint32_t h, int depth, int colour, int interlace = 0) {
    Bytes d;
    put32(d, w);
    put32(d, h);
    d.insert(d.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colour), 0, 0,
                       static_cast<unsigned char>(interlace)});
    return chunk("IHDR", d);
  }
  PngBuilder& chunk(const std::string& type, const Bytes& data) {
    return chunk_claiming(type, data, static_cast<uint32_t>(data.size()));
  }
  // A chunk whose length field says `length`, followed by only `data`.
  PngBuilder& chunk_claiming(const std::string& type, const Bytes& data, uint32_t length) {
    put32(out_, length);
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out_.insert(out_.end(), body.begin(), body.end());
    put32(out_, crc32_of(body.data(), body.size()));
    return *this;
  }
  Bytes end() {
    chunk("IEND", {});
    return out_;
  }

 private:
  Bytes out_;
};

// A zlib stream, block by block.
class ZlibBuilder {
 public:
  ZlibBuilder() { out_ = {0x78, 0x01}; }
  // Stored blocks of `data` (none final; one empty block for no data).
  ZlibBuilder& stored(const Bytes& data) {
    size_t at = 0;
    do {
      const size_t n = std::min<size_t>(65535, data.size() - at);
      bits(0, 1);
      bits(0, 2);
      flush_bits();
      out_.insert(out_.end(),
                  {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                   static_cast<unsigned char>(~n), static_cast<unsigned char>(~n >> 8)});
      const auto from = data.begin() + static_cast<std::ptrdiff_t>(at);
      out_.insert(out_.end(), from, from + static_cast<std::ptrdiff_t>(n));
      adler(data.data() + at, n);
      at += n;
    } while (at < data.size());
    return *this;
  }
  // One fixed-code block of n zero bytes (n >= 1): a literal, then copies of 258 at distance 1.
  ZlibBuilder& zeros(uint64_t n) {
    bits(0, 1);
    bits(1, 2);
    code(0x30, 8);  // literal 0
    uint64_t left = n - 1;
    while (left >= 258) {
      code(0xc5, 8);  // length 258
      code(0, 5);     // distance 1
      left -= 258;
    }
    for (; left > 0; --left) code(0x30, 8);
    code(0, 7);  // end of block
    // Zeros leave the first sum as it is and add it to the second once a byte.
    b_ = static_cast<uint32_t>((b_ + (n % 65521) * uint64_t{a_}) % 65521);
    return *this;
  }
  Bytes end() {
    bits(1, 1);  // an empty final stored block closes the stream
    bits(0, 2);
    flush_bits();
    out_.insert(out_.end(), {0, 0, 0xff, 0xff});
    put32(out_, (b_ << 16) | a_);
    return out_;
  }

 private:
  void bits(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      acc_ |= ((v >> i) & 1u) << fill_;
      if (++fill_ == 8) {
        out_.push_back(static_cast<unsigned char>(acc_));
        acc_ = 0;
        fill_ = 0;
      }
    }
  }
  // Huffman codes go most significant bit first.
  void code(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits((v >> i) & 1u, 1);
  }
  void flush_bits() {
    if (fill_ > 0) bits(0, 8 - fill_);
  }
  void adler(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      a_ = (a_ + p[i]) % 65521;
      b_ = (b_ + a_) % 65521;
    }
  }
  Bytes out_;
  uint32_t acc_ = 0;
  int fill_ = 0;
  uint32_t a_ = 1, b_ = 0;
};

}  // namespace tf::testing
