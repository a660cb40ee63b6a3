/*
 * Turns a Replay into the bytes of a file and back. The file is a text header of key=value lines,
 * a blank line, a binary body of frame durations, events and checks, and an eight-byte checksum
 * over all before it. Durations and places are stored as steps from the value before, so
 * encode_replay() and decode_or_fail() must keep the same running values, begin from the same
 * start and go through the fields in the same order. Decoding stops at the first fault, which
 * decode_replay() passes on as a kind and a line of text.
 */
#include "replay/replay.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/controls.hpp"

namespace tf {

namespace {

// ---- Writing ----

void put_varint(std::string& out, uint64_t v) {
  // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
  // 0x02.
  while (v >= 0x80) {
    out += static_cast<char>(static_cast<uint8_t>(v) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Keeps small steps short in either direction: 0, -1, 1, -2 become 0, 1, 2, 3. The right shift
// spreads the sign over all 64 bits, which flips the others for a negative value.
uint64_t zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
// The low bit says whether to flip the rest: 3 gives 1 ^ -1, which is -2.
int64_t unzigzag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// A real that most often lies on a grid near the one before it (places on sixteenths of a unit,
// times on microseconds: the grid the game takes its input to): the step in grid points,
// zigzag-coded and shifted left by one; else 1 and the real's eight bytes. The reader adds the
// step to the same value before it, so the value comes back to the bit.
constexpr double kPlaceGrid = 16;  // as core/game.hpp's kInputGrid
constexpr double kTimeGrid = 1;
// Small enough that a step is exact in a double and still fits 64 bits after zigzag and the tag
// shift. The reader refuses steps from this bound on, so both sides must use the same one.
constexpr double kMaxGridSteps = 1e12;

// On the place grid, going from 10 to 10.5 is 8 steps: zigzag makes it 16, the shift 32, and one
// byte holds it. The shift leaves the low bit clear, so a step can't be taken for the tag 1.
void put_real(std::string& out, double v, double before, double grid) {
  const double steps = (v - before) * grid;
  // Must come before the cast below, which is undefined for NaN, infinity or a value beyond
  // int64_t.
  if (std::isfinite(steps) && std::abs(steps) < kMaxGridSteps && steps == std::round(steps)) {
    const auto n = static_cast<int64_t>(steps);
    // Does the reader's own sum and compares bits, not values. A -0.0 after 0.0 is zero steps away
    // but would come back as 0.0, so it goes out as eight bytes.
    if (bits_of(before + static_cast<double>(n) / grid) == bits_of(v)) {
      put_varint(out, zigzag(n) << 1);
      return;
    }
  }
  put_varint(out, 1);
  const uint64_t bits = bits_of(v);
  // Low byte first by shifting, so the file doesn't depend on the machine's byte order.
  for (int i = 0; i < 8; ++i) out += static_cast<char>(static_cast<uint8_t>(bits >> (8 * i)));
}

// Seventeen significant digits are enough for strtod to give back the same double.
std::string real_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Padded to 16 lower-case digits, the one form parse_hex64() takes.
std::string hex64(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Event byte: kind in bits 0-1, pointer in 2-3, "at the pointer's place" in 4, "at its frame's
// start" (age 0) in 5, frames since the event before in 6-7 (3: more, in a varint after it).
constexpr uint8_t kSamePlace = 1u << 4;
constexpr uint8_t kNoAge = 1u << 5;

// ---- Reading ----

struct Fail {
  ReplayFault fault;
  std::string why;
};

// A cursor over the body whose reads return false instead of passing the end. A failed read may
// already have moved the cursor or changed its output, so the caller has to give up there.
class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool done() const { return at_ == b_.size(); }
  size_t at() const { return at_; }
  bool varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ >= b_.size()) return false;
      const auto byte = static_cast<uint8_t>(b_[at_++]);
      // The tenth byte has room for bit 63 alone; a larger value would lose bits or ask for an
      // eleventh byte.
      if (shift == 63 && byte > 1) return false;
      v |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return true;
    }
    return false;
  }
  bool byte(uint8_t& v) {
    if (at_ >= b_.size()) return false;
    v = static_cast<uint8_t>(b_[at_++]);
    return true;
  }
  bool real(double& v, double before, double grid) {
    uint64_t tag = 0;
    if (!varint(tag)) return false;
    if (tag == 1) {
      // at_ never passes the size, so the subtraction can't wrap.
      if (b_.size() - at_ < 8) return false;
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(static_cast<uint8_t>(b_[at_++])) << (8 * i);
      // The eight bytes may spell NaN or infinity, so the caller has to check the range itself.
      v = real_of(bits);
      return true;
    }
    // put_real() writes no odd tag but 1.
    if (tag & 1) return false;
    const int64_t n = unzigzag(tag >> 1);
    if (std::abs(static_cast<double>(n)) >= kMaxGridSteps) return false;
    v = before + static_cast<double>(n) / grid;
    return true;
  }

 private:
  std::string_view b_;
  size_t at_ = 0;
};

// Takes the whole text or nothing. The character test comes first because strtoll would skip
// leading blanks, accept a plus sign and stop quietly at the first other character. Twenty
// characters hold the longest int64_t with its sign.
bool parse_int(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
  if (s.empty() || s.size() > 20) return false;
  const std::string t(s);
  const size_t digits_from = t[0] == '-' ? 1 : 0;
  if (digits_from == t.size() ||
      t.find_first_not_of("0123456789", digits_from) != std::string::npos)
    return false;
  // strtoll sets errno on overflow but doesn't clear it on success, so an older error would be
  // mistaken for one here.
  errno = 0;
  const long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The allowed characters keep out "nan", "inf", hex and blanks, which strtod would take. Comparing
// the end catches leftovers as in "1-2", and isfinite catches an overflow as in "1e999". On
// failure out may already be changed.
bool parse_real(std::string_view s, double& out) {
  if (s.empty() || s.size() > 40) return false;
  const std::string t(s);
  if (t.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(out);
}

bool parse_hex64(std::string_view s, uint64_t& out) {
  if (s.size() != 16 || s.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return false;
  out = std::strtoull(std::string(s).c_str(), nullptr, 16);
  return true;
}

// Text a header line may carry: printable ASCII and whole UTF-8 sequences, no control characters.
bool printable_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // The lead byte gives the length of the sequence. 0xc0 and 0xc1 could only start an over-long
    // form, and 0xf5 upwards lies beyond the last Unicode code point.
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c >= 0x20 && c < 0x7f) {
      n = 1;
    } else if (c >= 0xc2 && c < 0xe0) {
      n = 2;
    } else if (c >= 0xe0 && c < 0xf0) {
      n = 3;
    } else if (c >= 0xf0 && c < 0xf5) {
      n = 4;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

constexpr size_t kMaxHeaderBytes = 64u << 10;
constexpr size_t kMaxLineBytes = 512;
constexpr size_t kMaxNamed = 64;  // settings, result values
constexpr size_t kMaxTitleBytes = 256;

bool name_ok(std::string_view n) {
  if (n.empty() || n.size() > 40) return false;
  for (const char c : n) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Quotes file text for a message: at most 40 bytes, with control characters as '?', so that the
// message stays on one line.
std::string shown(std::string_view s) {
  std::string out;
  for (const char c : s.substr(0, 40))
    out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  return "'" + out + (s.size() > 40 ? "...'" : "'");
}

// Fills fail and gives nothing for a file that is no good: no exceptions, which the browser
// build cannot catch.
std::optional<Replay> decode_or_fail(std::string_view bytes, Fail& fail) {
  // Stores the reason and yields the empty result, so each check can report and leave in one
  // statement.
  const auto no = [&fail](Fail f) {
    fail = std::move(f);
    return std::nullopt;
  };
  const auto damaged = [](const std::string& why) { return Fail{ReplayFault::kDamaged, why}; };
  const std::string magic = std::string(kReplayMagic) + " ";
  if (bytes.substr(0, magic.size()) != magic)
    return no(Fail{ReplayFault::kForeign, "not a replay"});
  if (bytes.size() > kMaxReplayBytes)
    return no(damaged("over " + std::to_string(kMaxReplayBytes >> 20) + " MiB"));
  const size_t first_end = bytes.find('\n');
  if (first_end == std::string_view::npos || first_end > 40) return no(damaged("cut short"));
  int64_t version = 0;
  // Read before the checksum is looked at, so a file of another format is called foreign and not
  // damaged.
  if (!parse_int(bytes.substr(magic.size(), first_end - magic.size()), 1, 1000000, version))
    return no(Fail{ReplayFault::kForeign, "not a replay (no version)"});
  if (version != kReplayVersion)
    return no(Fail{ReplayFault::kForeign, "a replay of format " + std::to_string(version) +
                                              ", which this build does not read (it reads " +
                                              std::to_string(kReplayVersion) + ")"});
  if (bytes.size() < 8) return no(damaged("cut short"));
  const std::string_view body_and_header = bytes.substr(0, bytes.size() - 8);
  uint64_t stored = 0;
  for (int i = 0; i < 8; ++i)
    stored |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[bytes.size() - 8 + i])) << (8 * i);
  const size_t header_end = body_and_header.find("\n\n");
  if (header_end == std::string_view::npos || header_end > kMaxHeaderBytes)
    return no(damaged("cut short: no end of its header"));
  // Covers the magic line, header and body. A matching sum says nothing about ranges, so every
  // field is still checked below.
  if (fnv1a(body_and_header) != stored)
    return no(damaged("its checksum does not match: altered or cut"));

  Replay r;
  std::set<std::string, std::less<>> seen;
  std::optional<uint64_t> ticks, events, checks;
  // The length takes in the first of the two newlines, so every line, the last one too, ends in
  // one and the search below always finds it.
  const std::string_view header = body_and_header.substr(first_end + 1, header_end - first_end);
  int line_no = 1;
  for (size_t at = 0; at < header.size();) {
    const size_t end = header.find('\n', at);
    const std::string_view line = header.substr(at, end - at);
    at = end + 1;
    ++line_no;
    const std::string where = "header line " + std::to_string(line_no) + ": ";
    if (line.size() > kMaxLineBytes) return no(damaged(where + "too long"));
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return no(damaged(where + "no '='"));
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    // A repeated key would overwrite its field or add a second entry to a list. The set also
    // serves the test for required fields after the loop.
    if (!seen.insert(std::string(key)).second) return no(damaged(where + shown(key) + " twice"));
    const auto bad = [&]() { return damaged(where + "bad " + shown(key) + " " + shown(value)); };
    int64_t n = 0;
    double v = 0;
    if (key == "build") {
      uint64_t h = 0;
      if (!parse_hex64(value, h)) return no(bad());
      r.build = std::string(value);
    } else if (key == "song") {
      if (value.substr(0, 5) == "song-") {
        uint64_t h = 0;
        if (!parse_hex64(value.substr(5), h)) return no(bad());
        r.song_id = std::string(value);
      } else if (!parse_int(value, 1, 100, n) || (n > 12 && n != 100)) {
        // Beyond the range test, 13 to 99 are refused too, which leaves 1 to 12 and 100.
        return no(bad());
      } else {
        r.song = static_cast<int>(n);
      }
    } else if (key == "difficulty") {
      if (value != "easy" && value != "medium" && value != "hard" && value != "expert")
        return no(bad());
      r.difficulty = std::string(value);
    } else if (key == "title") {
      if (value.size() > kMaxTitleBytes || !printable_utf8(value)) return no(bad());
      r.title = std::string(value);
    } else if (key == "chart") {
      if (!parse_hex64(value, r.chart)) return no(bad());
    } else if (key == "random") {
      // Four numbers of 16 digits with three spaces between them: 67 characters, the spaces at 16,
      // 33 and 50.
      if (value.size() != 4 * 17 - 1) return no(bad());
      for (size_t k = 0; k < 4; ++k) {
        if (k > 0 && value[k * 17 - 1] != ' ') return no(bad());
        if (!parse_hex64(value.substr(k * 17, 16), r.random[k])) return no(bad());
      }
    } else if (key == "frame") {
      if (!parse_int(value, 1, INT64_MAX / 2, n)) return no(bad());
      r.start_frame = static_cast<uint64_t>(n);
    } else if (key == "clock_us") {
      // A quarter of the range leaves ample room: even the most frames at their longest add under
      // 4e15 microseconds, far from overflowing int64_t.
      if (!parse_int(value, 0, INT64_MAX / 4, r.start_clock_us)) return no(bad());
    } else if (key == "frame_us") {
      if (!parse_int(value, 0, kMaxTickUs, r.start_frame_us)) return no(bad());
    } else if (key.size() == 8 && key.substr(0, 7) == "pointer" && key[7] >= '0' && key[7] < '4') {
      // "HDU X Y DOWN_US UP_US": held, went down, went up (0 or 1 each), place and times.
      PointerState& p = r.pointers[static_cast<size_t>(key[7] - '0')];
      std::array<std::string_view, 5> w{};
      size_t from = 0;
      for (size_t k = 0; k < w.size(); ++k) {
        const size_t sp = value.find(' ', from);
        // Wants exactly five words: a space has to follow each of the first four, and none may
        // follow the fifth.
        if ((k + 1 < w.size()) == (sp == std::string_view::npos)) return no(bad());
        w[k] = value.substr(from, sp == std::string_view::npos ? sp : sp - from);
        from = sp + 1;
      }
      if (w[0].size() != 3 || w[0].find_first_not_of("01") != std::string_view::npos)
        return no(bad());
      if (!parse_real(w[1], p.x) || !parse_real(w[2], p.y) || !parse_real(w[3], p.down_us) ||
          !parse_real(w[4], p.up_us))
        return no(bad());
      p.held = w[0][0] == '1';
      p.went_down = w[0][1] == '1';
      p.went_up = w[0][2] == '1';
      if (std::abs(p.x) > kMaxReplayPosition || std::abs(p.y) > kMaxReplayPosition)
        return no(bad());
    } else if (key == "end") {
      if (value != "song" && value != "left") return no(bad());
      r.song_ended = value == "song";
    } else if (key.substr(0, 8) == "setting." || key.substr(0, 7) == "result.") {
      const bool setting = key[0] == 's';
      const std::string_view name = key.substr(setting ? 8 : 7);
      auto& list = setting ? r.settings : r.result;
      if (!name_ok(name) || !parse_real(value, v) || list.size() >= kMaxNamed) return no(bad());
      list.emplace_back(std::string(name), v);
    } else if (key == "ticks" || key == "events" || key == "checks") {
      if (!parse_int(value, 0, static_cast<int64_t>(kMaxReplayTicks), n)) return no(bad());
      (key == "ticks" ? ticks : key == "events" ? events : checks) = static_cast<uint64_t>(n);
    } else {
      // An unknown field refuses the file instead of being skipped, so a field added to
      // encode_replay() needs a branch here as well.
      return no(
          Fail{ReplayFault::kForeign, where + "a field this build does not know: " + shown(key)});
    }
  }
  // Having the three counts here is what makes reading the optionals below valid. Title, pointers,
  // settings and results may be absent and then keep their defaults.
  for (const char* required : {"build", "song", "chart", "random", "frame", "clock_us", "frame_us",
                               "end", "ticks", "events", "checks"}) {
    if (!seen.count(required)) return no(damaged(std::string("no ") + required + " in its header"));
  }
  if (r.song_id.empty() != r.difficulty.empty())
    return no(damaged("an imported song needs its difficulty, a built-in one has none"));
  if (*events > kMaxReplayEvents) return no(damaged("too many events"));
  if (*checks != checks_for(*ticks)) return no(damaged("its checks do not fit its frames"));

  // The body: frame durations, then events, then checks.
  Reader in(body_and_header.substr(header_end + 2));
  const auto cut = [&]() { return damaged("cut short in its body"); };
  // Room for what the body can hold, not for what the header claims.
  const size_t body_bytes = body_and_header.size() - header_end - 2;
  // Ten bytes of body reserve 80 durations at most. A run can unfold into more, and the vector
  // then grows as it is filled.
  r.tick_us.reserve(std::min<uint64_t>(*ticks, body_bytes * 8));
  int64_t before = 0;
  while (r.tick_us.size() < *ticks) {
    uint64_t z = 0;
    if (!in.varint(z)) return no(cut());
    // Zero is free to mark a run because the writer never codes a repeated duration as a change.
    // Three frames of 16667 are 33334, 0, 2: the zigzag of the first, then a run of two.
    if (z == 0) {
      // A run of frames as long as the one before.
      uint64_t run = 0;
      // The limit is what is still missing, so a run can't go past the promised number of frames.
      // A run at the very start has no duration to repeat.
      if (!in.varint(run) || run == 0 || run > *ticks - r.tick_us.size() || r.tick_us.empty())
        return no(damaged("a bad run of frame durations"));
      r.tick_us.insert(r.tick_us.end(), run, before);
      continue;
    }
    const int64_t d = unzigzag(z);
    // Bounding the change first keeps the sum below from overflowing.
    if (d > kMaxTickUs || d < -kMaxTickUs) return no(damaged("a frame duration out of bounds"));
    const int64_t us = before + d;
    if (us < 1 || us > kMaxTickUs) return no(damaged("a frame duration out of bounds"));
    r.tick_us.push_back(us);
    before = us;
  }
  std::array<std::pair<double, double>, kMaxPointers> place{};
  // The header's pointer places are the starting point for each pointer's first event, as in
  // encode_replay().
  for (size_t i = 0; i < kMaxPointers; ++i) place[i] = {r.pointers[i].x, r.pointers[i].y};
  r.events.reserve(std::min<uint64_t>(*events, body_bytes));
  uint64_t tick = 0;
  size_t in_tick = 0;
  while (r.events.size() < *events) {
    uint8_t b = 0;
    if (!in.byte(b)) return no(cut());
    uint64_t step = b >> 6;
    // Steps of three or more carry the rest in a varint: five frames are 3 and then 2. The limit
    // on the rest keeps tick from wrapping round.
    if (step == 3) {
      uint64_t more = 0;
      if (!in.varint(more) || more > kMaxReplayTicks) return no(cut());
      step += more;
    }
    tick += step;
    // Counts the events of the current frame. The first event of all starts a count even when its
    // step is 0.
    in_tick = step == 0 && !r.events.empty() ? in_tick + 1 : 1;
    if (tick >= r.tick_us.size()) return no(damaged("an event after the last frame"));
    if (in_tick > kMaxEventsPerTick) return no(damaged("too many events in one frame"));
    ReplayEvent e;
    e.tick = static_cast<uint32_t>(tick);
    e.kind = static_cast<ReplayEvent::Kind>(b & 3);
    e.pointer = static_cast<uint8_t>((b >> 2) & 3);
    if (e.kind == ReplayEvent::Kind::kKey) {
      uint64_t code = 0;
      // A key has no pointer or place, so those bits must be clear.
      if ((b & kSamePlace) || e.pointer != 0 || !in.varint(code))
        return no(damaged("a bad key event"));
      // The bound comes before the casts, so a huge varint can't wrap into a code that looks
      // valid.
      if (code > 100000 || !is_play_code(static_cast<int64_t>(code)))
        return no(damaged("a key event of a code no play takes"));
      e.code = static_cast<int>(code);
    } else {
      auto& [px, py] = place[static_cast<size_t>(e.pointer)];
      if (b & kSamePlace) {
        e.x = px;
        e.y = py;
      } else if (!in.real(e.x, px, kPlaceGrid) || !in.real(e.y, py, kPlaceGrid)) {
        return no(cut());
      }
      // Checked before the place becomes the base for this pointer's next event.
      if (!std::isfinite(e.x) || !std::isfinite(e.y) || std::abs(e.x) > kMaxReplayPosition ||
          std::abs(e.y) > kMaxReplayPosition)
        return no(damaged("a pointer event out of bounds"));
      px = e.x;
      py = e.y;
    }
    if (!(b & kNoAge)) {
      if (!in.real(e.age_us, 0, kTimeGrid)) return no(cut());
      // Written as a negation so that NaN fails too. An age of zero is refused here because it has
      // its own bit, kNoAge.
      if (!(e.age_us > 0) || e.age_us > kMaxReplayAgeUs)
        return no(damaged("an event's time out of bounds"));
    }
    r.events.push_back(e);
  }
  // The count was matched to the number of frames above, which bounds this allocation.
  r.checks.resize(*checks);
  for (ReplayCheck& c : r.checks) {
    // The same order as in encode_replay(), low byte first.
    for (uint16_t* f : {&c.clock, &c.input, &c.play}) {
      uint8_t lo = 0, hi = 0;
      if (!in.byte(lo) || !in.byte(hi)) return no(cut());
      *f = static_cast<uint16_t>(lo | (hi << 8));
    }
  }
  if (!in.done()) return no(damaged("bytes after its end"));
  return r;
}

}  // namespace

// Lane codes are half-open ranges as long as kLanes, while the menu range includes its last code.
// The reader refuses what isn't listed here, so a new code that plays record must be added.
bool is_play_code(int64_t c) {
  const auto lanes = static_cast<int64_t>(kLanes.size());
  return c == kKeyBack || (c >= kCodeLaneDown && c < kCodeLaneDown + lanes) ||
         (c >= kCodeLaneUp && c < kCodeLaneUp + lanes) || c == kCodePause || c == kCodeFocusLost ||
         c == kCodeResumeTap || (c >= kCodeMenuLeft && c <= kCodeMenuConfirm);
}

// Passing an earlier result as h carries the hash on: hashing "ab" equals hashing "b" from the
// hash of "a".
uint64_t fnv1a(std::string_view bytes, uint64_t h) {
  for (const char c : bytes) {
    // Without the cast, a char that is signed would spread its sign into the upper bits and give
    // another hash on such platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// No frames is a case of its own, as ticks - 1 would wrap. 30 frames have one check, at the end;
// 31 have two, at tick 30 and at the end; 61 have three.
size_t checks_for(size_t ticks) {
  // One at the start of frames kCheckEvery, 2 kCheckEvery, ... (counting the first as 0), and one
  // at the end.
  return ticks == 0 ? 1 : (ticks - 1) / kCheckEvery + 1;
}

// An absent name gives nullopt, which keeps it apart from a setting of 0.
std::optional<double> Replay::setting(std::string_view name) const {
  for (const auto& [n, v] : settings) {
    if (n == name) return v;
  }
  return std::nullopt;
}

std::optional<double> Replay::result_value(std::string_view name) const {
  for (const auto& [n, v] : result) {
    if (n == name) return v;
  }
  return std::nullopt;
}

std::string Replay::song_key() const {
  if (!song_id.empty()) return song_id + "." + difficulty;
  return song == 100 ? "tutorial" : std::to_string(song);
}

// Refuses nothing itself: the replay must already be within the reader's bounds, with its events
// in frame order and no newline in its texts, since a newline ends a field.
std::string encode_replay(const Replay& r) {
  std::string out = std::string(kReplayMagic) + " " + std::to_string(kReplayVersion) + "\n";
  const auto line = [&](const std::string& key, const std::string& value) {
    out += key + "=" + value + "\n";
  };
  line("build", r.build);
  if (!r.song_id.empty()) {
    line("song", r.song_id);
    line("difficulty", r.difficulty);
  } else {
    line("song", std::to_string(r.song));
  }
  line("title", r.title);
  line("chart", hex64(r.chart));
  line("random", hex64(r.random[0]) + " " + hex64(r.random[1]) + " " + hex64(r.random[2]) + " " +
                     hex64(r.random[3]));
  line("frame", std::to_string(r.start_frame));
  line("clock_us", std::to_string(r.start_clock_us));
  line("frame_us", std::to_string(r.start_frame_us));
  for (size_t i = 0; i < kMaxPointers; ++i) {
    const PointerState& p = r.pointers[i];
    std::string flags = {p.held ? '1' : '0', p.went_down ? '1' : '0', p.went_up ? '1' : '0'};
    line("pointer" + std::to_string(i), flags + " " + real_text(p.x) + " " + real_text(p.y) + " " +
                                            real_text(p.down_us) + " " + real_text(p.up_us));
  }
  for (const auto& [name, v] : r.settings) line("setting." + name, real_text(v));
  line("end", r.song_ended ? "song" : "left");
  for (const auto& [name, v] : r.result) line("result." + name, real_text(v));
  line("ticks", std::to_string(r.tick_us.size()));
  line("events", std::to_string(r.events.size()));
  line("checks", std::to_string(r.checks.size()));
  // With the newline of the last field this makes the "\n\n" that ends the header for the reader.
  out += "\n";

  // Durations: the change from the frame before; a run of frames as long as the one before is a
  // 0 and the run's length.
  int64_t before = 0;
  for (size_t i = 0; i < r.tick_us.size();) {
    const int64_t us = r.tick_us[i];
    // The first frame has none before it, so it is written as a change from 0. A run leaves before
    // as it is, since its frames all have that duration.
    if (i > 0 && us == before) {
      size_t run = 0;
      while (i + run < r.tick_us.size() && r.tick_us[i + run] == before) ++run;
      put_varint(out, 0);
      put_varint(out, run);
      i += run;
      continue;
    }
    put_varint(out, zigzag(us - before));
    before = us;
    ++i;
  }
  std::array<std::pair<double, double>, kMaxPointers> place{};
  for (size_t i = 0; i < kMaxPointers; ++i) place[i] = {r.pointers[i].x, r.pointers[i].y};
  uint64_t tick = 0;
  for (const ReplayEvent& e : r.events) {
    // Unsigned, so an event earlier than the one before it would give a huge step; this is why
    // frame order matters.
    const uint64_t step = e.tick - tick;
    tick = e.tick;
    const bool key = e.kind == ReplayEvent::Kind::kKey;
    // A key borrows the first slot only to have something to refer to, and leaves it unchanged.
    auto& [px, py] = place[static_cast<size_t>(key ? 0 : e.pointer)];
    // Compares bits, so 0.0 and -0.0 count as different places and the exact value survives.
    const bool same_place = !key && bits_of(e.x) == bits_of(px) && bits_of(e.y) == bits_of(py);
    const bool no_age = !(e.age_us > 0);
    uint8_t b = static_cast<uint8_t>(static_cast<uint8_t>(e.kind) | ((key ? 0 : e.pointer) << 2));
    if (same_place) b |= kSamePlace;
    if (no_age) b |= kNoAge;
    // A move (2) of pointer 1 to a new place, at the start of the next frame, is 2 + 4 + 32 + 64 =
    // 0x66.
    b |= static_cast<uint8_t>((step < 3 ? step : 3) << 6);
    out += static_cast<char>(b);
    if (step >= 3) put_varint(out, step - 3);
    if (key) {
      put_varint(out, static_cast<uint64_t>(e.code));
    } else if (!same_place) {
      put_real(out, e.x, px, kPlaceGrid);
      put_real(out, e.y, py, kPlaceGrid);
      // The exact value, which is also what the reader arrives at, so no error builds up from
      // event to event.
      px = e.x;
      py = e.y;
    }
    if (!no_age) put_real(out, e.age_us, 0, kTimeGrid);
  }
  for (const ReplayCheck& c : r.checks) {
    for (const uint16_t f : {c.clock, c.input, c.play}) {
      out += static_cast<char>(f & 0xff);
      out += static_cast<char>(f >> 8);
    }
  }
  // Has to be taken before its own bytes are added, because the reader hashes all but the last
  // eight.
  const uint64_t sum = fnv1a(out);
  for (int i = 0; i < 8; ++i) out += static_cast<char>(static_cast<uint8_t>(sum >> (8 * i)));
  return out;
}

DecodedReplay decode_replay(std::string_view bytes) {
  DecodedReplay d;
  Fail fail{ReplayFault::kNone, ""};
  d.replay = decode_or_fail(bytes, fail);
  // On success the fault stays kNone and the reason empty.
  if (!d.replay) {
    d.fault = fail.fault;
    d.why = fail.why;
  }
  return d;
}

}  // namespace tf
