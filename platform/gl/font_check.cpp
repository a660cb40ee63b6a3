/*
 * Reads a font's bytes with checked lengths before the rasteriser does, and returns the first
 * problem found in words. Checker turns a read outside a table into a recorded failure and a zero,
 * so the code above it can read first and ask later. FontCheck settles the directory, table sizes,
 * glyph locations and character map in that order, later steps relying on values that earlier ones
 * stored, then looks up the requested characters and walks their outlines, components included.
 * Glyphs that no requested character reaches are not examined.
 */
#include "platform/gl/font_check.hpp"

#include <cstring>
#include <vector>

namespace tf {

namespace {

// A byte range in file terms; readers take positions relative to off. found tells an absent table
// from an empty one.
struct Table {
  uint64_t off = 0, len = 0;
  bool found = false;
};

// Every read is checked against a table (or the file); the first failure is kept.
class Checker {
 public:
  explicit Checker(std::span<const uint8_t> d) : d_(d) {}

  bool fail(const char* what) {
    if (why_.empty()) why_ = what;
    return false;
  }
  bool failed() const { return !why_.empty(); }
  const std::string& why() const { return why_; }

  // Written with a subtraction so that huge values cannot overflow a sum. With len 10 and rel 8, n
  // = 2 passes and n = 3 fails; rel is tested first, which keeps len - rel from wrapping.
  bool has(const Table& t, uint64_t rel, uint64_t n) const {
    return rel <= t.len && n <= t.len - rel;
  }
  uint32_t u8(const Table& t, uint64_t rel) {
    if (!has(t, rel, 1)) return fail_read(t);
    return d_[t.off + rel];
  }
  uint32_t u16(const Table& t, uint64_t rel) {
    if (!has(t, rel, 2)) return fail_read(t);
    const uint8_t* p = &d_[t.off + rel];
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
  }
  int32_t i16(const Table& t, uint64_t rel) { return static_cast<int16_t>(u16(t, rel)); }
  uint32_t u32(const Table& t, uint64_t rel) {
    if (!has(t, rel, 4)) return fail_read(t);
    const uint8_t* p = &d_[t.off + rel];
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
  }

  Table file() const { return {0, d_.size(), true}; }
  // The first record with the tag, as the rasteriser looks it up; its extent must lie in the file.
  Table find(const char* tag) {
    const Table f = file();
    const uint32_t n = u16(f, 4);
    for (uint32_t i = 0; i < n && !failed(); ++i) {
      const uint64_t rec = 12 + 16 * static_cast<uint64_t>(i);
      if (!has(f, rec, 16)) {
        fail("its table directory runs past the end");
        break;
      }
      if (std::memcmp(&d_[rec], tag, 4) != 0) continue;
      Table t{u32(f, rec + 8), u32(f, rec + 12), true};
      // The table is returned even when its extent is bad, so callers must ask failed() before
      // using it.
      if (!has(f, t.off, t.len)) fail("a table lies outside the file");
      return t;
    }
    return {};
  }

 private:
  uint32_t fail_read(const Table& t) {
    fail(t.off == 0 && t.len == d_.size() ? "it is cut short" : "a table is too short");
    return 0;
  }
  std::span<const uint8_t> d_;
  std::string why_;
};

class FontCheck {
 public:
  explicit FontCheck(std::span<const uint8_t> d) : c_(d) {}

  // The order matters: metrics() reads the glyph count and location format that locations() needs,
  // and char_map() sets the subtable that lookup() reads. An empty result means no problem was
  // found.
  std::string run(std::span<const uint32_t> codepoints) {
    if (!header() || !tables() || !metrics() || !locations() || !char_map()) return c_.why();
    for (uint32_t cp : codepoints) {
      const uint32_t glyph = lookup(cp);
      if (c_.failed()) return c_.why();
      if (glyph == 0) continue;  // not in the font: skipped when baking
      if (glyph >= num_glyphs_) return "it maps a character to a glyph it does not have";
      points_ = 0;
      if (!glyph_ok(glyph, 0)) return c_.why();
    }
    return c_.why();
  }

 private:
  static constexpr int kMaxDepth = 8;            // of components within components
  static constexpr uint64_t kMaxPoints = 65536;  // of one glyph, components expanded

  bool header() {
    const Table f = c_.file();
    if (f.len < 12) return c_.fail("it is too short to be a font");
    const uint32_t version = c_.u32(f, 0);
    if (version != 0x00010000 && version != 0x74727565 /* "true" */)
      return c_.fail("it is not a TrueType font");
    // The rasteriser walks the whole directory for tables it may not find.
    if (!c_.has(f, 12, 16ull * c_.u16(f, 4)))
      return c_.fail("its table directory runs past the end");
    return !c_.failed();
  }

  bool tables() {
    head_ = c_.find("head");
    maxp_ = c_.find("maxp");
    hhea_ = c_.find("hhea");
    hmtx_ = c_.find("hmtx");
    loca_ = c_.find("loca");
    glyf_ = c_.find("glyf");
    cmap_ = c_.find("cmap");
    if (c_.failed()) return false;
    for (const Table* t : {&head_, &maxp_, &hhea_, &hmtx_, &loca_, &glyf_, &cmap_}) {
      if (!t->found) return c_.fail("a table it needs is missing");
    }
    return true;
  }

  bool metrics() {
    // These lengths cover the fixed fields read below, so those reads need no test of their own.
    if (!c_.has(head_, 0, 54) || !c_.has(maxp_, 0, 6) || !c_.has(hhea_, 0, 36))
      return c_.fail("a table is too short");
    const uint32_t units = c_.u16(head_, 18);
    if (units < 16 || units > 16384) return c_.fail("its units per em are out of range");
    long_loca_ = c_.u16(head_, 50);
    if (long_loca_ > 1) return c_.fail("its glyph locations have an unknown format");
    num_glyphs_ = c_.u16(maxp_, 4);
    if (num_glyphs_ == 0) return c_.fail("it has no glyphs");
    const uint64_t long_metrics = c_.u16(hhea_, 34);
    if (long_metrics == 0) return c_.fail("it has no glyph metrics");
    // Full metrics take 4 bytes; glyphs beyond them take 2. 100 glyphs with 10 full metrics need
    // 40 + 180 = 220.
    const uint64_t need =
        4 * long_metrics + (num_glyphs_ > long_metrics ? 2 * (num_glyphs_ - long_metrics) : 0);
    if (!c_.has(hmtx_, 0, need)) return c_.fail("its glyph metrics are cut short");
    return !c_.failed();
  }

  // The short format stores half the offset: 150 stands for byte 300.
  uint64_t location(uint32_t glyph) {
    return long_loca_ ? c_.u32(loca_, 4 * static_cast<uint64_t>(glyph))
                      : 2 * static_cast<uint64_t>(c_.u16(loca_, 2 * static_cast<uint64_t>(glyph)));
  }

  bool locations() {
    // One entry more than there are glyphs, because a glyph ends where the next begins.
    if (!c_.has(loca_, 0, (num_glyphs_ + 1ull) * (long_loca_ ? 4 : 2)))
      return c_.fail("its glyph locations are cut short");
    uint64_t prev = location(0);
    for (uint32_t g = 1; g <= num_glyphs_; ++g) {
      const uint64_t at = location(g);
      if (at < prev) return c_.fail("its glyph locations go backwards");
      prev = at;
    }
    // As the locations never decrease, the last one bounds them all.
    if (prev > glyf_.len) return c_.fail("a glyph lies outside its table");
    return !c_.failed();
  }

  // The subtable the rasteriser picks: the last Unicode one.
  bool char_map() {
    const uint32_t n = c_.u16(cmap_, 2);
    uint64_t at = 0;
    bool found = false;
    for (uint32_t i = 0; i < n && !c_.failed(); ++i) {
      const uint64_t rec = 4 + 8 * static_cast<uint64_t>(i);
      const uint32_t platform = c_.u16(cmap_, rec), encoding = c_.u16(cmap_, rec + 2);
      if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
        at = c_.u32(cmap_, rec + 4);
        found = true;
      }
    }
    if (c_.failed()) return false;
    if (!found || at == 0) return c_.fail("it has no Unicode character map");
    if (!c_.has(cmap_, at, 2)) return c_.fail("its character map lies outside its table");
    // Reaches to the end of cmap, not to the subtable's own stated length.
    map_ = {cmap_.off + at, cmap_.len - at, true};
    format_ = c_.u16(map_, 0);
    if (format_ == 4) {
      // The binary search steps by these: they must be the ones the segment count implies.
      const uint32_t seg_x2 = c_.u16(map_, 6);
      const uint32_t segs = seg_x2 / 2;
      // For 39 segments the largest power of two is 32, so the fields must be 64, 5 and 78 - 64 =
      // 14.
      uint32_t pow2 = 1, log2 = 0;
      while (pow2 * 2 <= segs) {
        pow2 *= 2;
        ++log2;
      }
      if (segs == 0 || seg_x2 % 2 || c_.u16(map_, 8) != 2 * pow2 || c_.u16(map_, 10) != log2 ||
          c_.u16(map_, 12) != seg_x2 - 2 * pow2)
        return c_.fail("its character map's search fields are inconsistent");
      // Four 2-byte arrays of one entry per segment, with 2 bytes between the first and second.
      if (!c_.has(map_, 14, 8ull * segs + 2)) return c_.fail("its character map is cut short");
    } else if (format_ == 12 || format_ == 13) {
      if (!c_.has(map_, 16, 12ull * c_.u32(map_, 12)))
        return c_.fail("its character map is cut short");
    } else if (format_ != 0 && format_ != 6) {
      return c_.fail("its character map has a format we do not read");
    }
    return !c_.failed();
  }

  // The rasteriser's own lookup, step for step, with every read checked.
  uint32_t lookup(uint32_t cp) {
    const Table& m = map_;
    switch (format_) {
      case 0: {
        const int32_t bytes = static_cast<int32_t>(c_.u16(m, 2));
        // The length includes a 6-byte header, so 262 covers codes 0 to 255.
        return static_cast<int32_t>(cp) < bytes - 6 ? c_.u8(m, 6 + cp) : 0;
      }
      case 6: {
        const uint32_t first = c_.u16(m, 6), count = c_.u16(m, 8);
        return cp >= first && cp < first + count ? c_.u16(m, 10 + (cp - first) * 2ull) : 0;
      }
      // Finds the first segment whose end code is at least cp. With ends 90, 122 and 0xFFFF and cp
      // 97, the first jump is not taken, search starts at 12, one step past 90 moves it to 14, and
      // the final 2 bytes land on item 1.
      case 4: {
        const uint32_t segs = c_.u16(m, 6) >> 1;
        uint32_t range = c_.u16(m, 8) >> 1;
        uint32_t selector = c_.u16(m, 10);
        const uint32_t shift = c_.u16(m, 12) >> 1;
        if (cp > 0xffff) return 0;
        const uint64_t end_count = 14;
        uint64_t search = end_count;
        if (cp >= c_.u16(m, search + shift * 2)) search += shift * 2;
        search -= 2;
        while (selector) {
          range >>= 1;
          if (cp > c_.u16(m, search + range * 2)) search += range * 2;
          --selector;
        }
        search += 2;
        const auto item = static_cast<uint16_t>((search - end_count) >> 1);
        const uint32_t start = c_.u16(m, 14 + segs * 2ull + 2 + 2ull * item);
        const uint32_t last = c_.u16(m, end_count + 2ull * item);
        if (cp < start || cp > last) return 0;
        const uint32_t offset = c_.u16(m, 14 + segs * 6ull + 2 + 2ull * item);
        // The delta is added modulo 65536: code 65 with delta -29 gives glyph 36.
        if (offset == 0)
          return static_cast<uint16_t>(cp + c_.i16(m, 14 + segs * 4ull + 2 + 2ull * item));
        // The offset counts from its own entry in the offset array, which the last terms add.
        return c_.u16(m, offset + (cp - start) * 2ull + 14 + segs * 6ull + 2 + 2ull * item);
      }
      default: {  // 12, 13
        const uint32_t groups = c_.u32(m, 12);
        int64_t low = 0, high = groups;
        while (low < high && !c_.failed()) {
          const int64_t mid = low + ((high - low) >> 1);
          const uint32_t first = c_.u32(m, 16 + mid * 12), last = c_.u32(m, 16 + mid * 12 + 4);
          if (cp < first) {
            high = mid;
          } else if (cp > last) {
            low = mid + 1;
          } else {
            const uint32_t glyph = c_.u32(m, 16 + mid * 12 + 8);
            // Format 12 numbers glyphs upward through a group: first 65 with glyph 36 makes 67
            // glyph 38. Format 13 gives the whole group one glyph.
            return format_ == 12 ? glyph + cp - first : glyph;
          }
        }
        return 0;
      }
    }
  }

  // Whether the glyph can be read whole; counts its points (components expanded) into points_.
  bool glyph_ok(uint32_t glyph, int depth) {
    if (glyph >= num_glyphs_) return true;  // read as empty
    const uint64_t from = location(glyph), to = location(glyph + 1);
    if (from == to) return true;
    if (checked_.size() <= glyph) checked_.resize(num_glyphs_, 0);
    // Checked before: its points count again for this use, but the walk is not repeated. The
    // stored value is one higher, so a glyph with no points still differs from an unchecked one.
    if (checked_[glyph]) {
      points_ += checked_[glyph] - 1;
      return points_ <= kMaxPoints || c_.fail("a glyph has too many points");
    }
    const Table g{glyf_.off + from, to - from, true};
    const uint64_t before = points_;
    const int32_t contours = c_.has(g, 0, 10) ? c_.i16(g, 0) : (c_.fail("a glyph is cut short"), 0);
    if (c_.failed()) return false;
    // The packer sizes the glyph's cell from this box.
    if (c_.i16(g, 2) > c_.i16(g, 6) || c_.i16(g, 4) > c_.i16(g, 8))
      return c_.fail("a glyph's box is inside out");
    if (contours > 0) {
      if (!simple(g, static_cast<uint32_t>(contours))) return false;
    } else if (contours < 0) {
      // A glyph is marked as checked after its components, so a loop finds no mark and runs into
      // this limit.
      if (depth >= kMaxDepth) return c_.fail("its glyph components nest too deep or in a loop");
      uint64_t at = 10;
      for (bool more = true; more;) {
        // Steps over one record: 4 bytes of flags and glyph number, 2 or 4 of offsets when flag 2
        // is set, then 2, 4 or 8 of scaling if present. Flags 0x23 take 8 bytes and announce
        // another component.
        const uint32_t flags = c_.u16(g, at), component = c_.u16(g, at + 2);
        at += 4;
        if (flags & 2) at += (flags & 1) ? 4 : 2;
        if (flags & 8) {
          at += 2;
        } else if (flags & 0x40) {
          at += 4;
        } else if (flags & 0x80) {
          at += 8;
        }
        if (!c_.has(g, 0, at)) return c_.fail("a glyph is cut short");
        if (!glyph_ok(component, depth + 1)) return false;
        more = flags & 0x20;
      }
    }
    if (points_ > kMaxPoints) return c_.fail("a glyph has too many points");
    // The difference is this glyph's own share; points_ also holds what earlier components added.
    checked_[glyph] = points_ - before + 1;
    return !c_.failed();
  }

  bool simple(const Table& g, uint32_t contours) {
    uint64_t at = 10;
    int64_t prev_end = -1;
    std::vector<uint32_t> ends(contours);
    for (uint32_t i = 0; i < contours; ++i, at += 2) {
      ends[i] = c_.u16(g, at);
      // Strictly rising ends give every contour a point and make the last end the highest, so the
      // point count is one more than it.
      if (static_cast<int64_t>(ends[i]) <= prev_end)
        return c_.fail("a glyph's contours are out of order");
      prev_end = ends[i];
    }
    at += 2 + c_.u16(g, at);  // instructions
    const uint32_t n = ends.back() + 1;
    std::vector<uint8_t> flags(n);
    uint32_t repeat = 0;
    uint8_t f = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (repeat == 0) {
        // Flag 8 is followed by a repeat count: 0x09 then 3 covers four points.
        f = static_cast<uint8_t>(c_.u8(g, at++));
        if (f & 8) repeat = c_.u8(g, at++);
      } else {
        --repeat;
      }
      flags[i] = f;
    }
    // Bytes of the x coordinates: one with flag 2, none with flag 16 alone (unchanged), otherwise
    // two. The y coordinates follow with flags 4 and 32.
    for (uint8_t fl : flags) at += (fl & 2) ? 1 : (fl & 16) ? 0 : 2;
    for (uint8_t fl : flags) at += (fl & 4) ? 1 : (fl & 32) ? 0 : 2;
    if (c_.failed() || !c_.has(g, 0, at)) return c_.fail("a glyph is cut short");
    // A contour that starts off the curve takes its start from its next point.
    for (uint32_t i = 0, start = 0; i < contours; start = ends[i] + 1, ++i) {
      if (!(flags[start] & 1) && ends[i] == start) return c_.fail("a glyph has a broken contour");
    }
    // Two more per contour are counted: 4 points in one contour cost 6 of the limit.
    points_ += n + 2ull * contours;
    return true;
  }

  Checker c_;
  Table head_, maxp_, hhea_, hmtx_, loca_, glyf_, cmap_, map_;
  uint32_t num_glyphs_ = 0, long_loca_ = 0, format_ = 0;
  uint64_t points_ = 0;
  std::vector<uint64_t> checked_;  // per glyph: 0 unchecked, else 1 + its points
};

}  // namespace

std::string font_problem(std::span<const uint8_t> data, std::span<const uint32_t> codepoints) {
  return FontCheck(data).run(codepoints);
}

}  // namespace tf
