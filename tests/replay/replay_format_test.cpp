// The replay file: what is written reads back to the bit, and every way a file can be damaged or
// foreign is refused with one line, without reading more than its bounds allow.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "replay/replay.hpp"

namespace tf {
namespace {

Replay sample() {
  Replay r;
  r.build = "0123456789abcdef";
  r.song = 4;
  r.title = "Copper Sky \xc3\xa9";
  r.chart = 0xfedcba9876543210ULL;
  r.start_frame = 321;
  r.start_clock_us = 10666560;
  r.start_frame_us = 33311;
  r.random = {1, 0xffffffffffffffffULL, 3, 0x8000000000000000ULL};
  r.pointers[0] = {
      true, true, false, 120.25, 415.0, 10666000.5, 9000000,
  };
  r.pointers[2] = {false, false, true, -3.1, 812.7, 1, 2};
  r.settings = {{"lead_us", 41000}, {"audio_offset_ms", -12.5}, {"input_offset_ms", 0.1}};
  // Even frames, a hitch, uneven ones, even again: runs and changes both.
  for (int i = 0; i < 100; ++i) r.tick_us.push_back(33333);
  r.tick_us.push_back(150000);
  for (int i = 0; i < 50; ++i) r.tick_us.push_back(33333 + (i * 7919) % 8001 - 4000);
  for (int i = 0; i < 40; ++i) r.tick_us.push_back(1);
  r.tick_us.push_back(kMaxTickUs);
  using K = ReplayEvent::Kind;
  r.events = {
      {0, K::kDown, 0, 96, 720, 0, 0},         // a button's centre
      {0, K::kDown, 1, 240, 720, 0, 12500},    // a chord, with its own time
      {1, K::kUp, 0, 96, 720, 0, 0},           // where it went down
      {1, K::kUp, 1, 240.1, 719.93, 0, 0.25},  // moved a little: not on the grid
      {2, K::kKey, 0, 0, 0, 1001, 3000},       // a lane key
      {2, K::kKey, 0, 0, 0, 1020, 0},          // the pause key
      {90, K::kMove, 3, -41.5, 1e5, 0, 0},     // far from any event before
      {150, K::kKey, 0, 0, 0, 8, 0},           // the back key
      {150, K::kDown, 2, 1.0 / 3, 2.0 / 7, 0, 1e9},
      {191, K::kKey, 0, 0, 0, 1034, 1},
  };
  r.checks.resize(checks_for(r.tick_us.size()));
  for (size_t i = 0; i < r.checks.size(); ++i)
    r.checks[i] = {static_cast<uint16_t>(i * 3), static_cast<uint16_t>(0xffff - i), 0x8001};
  r.song_ended = true;
  r.result = {{"hits", 276}, {"notes", 276},   {"score", 61230}, {"max_combo", 199},
              {"misses", 0}, {"perfect", 250}, {"great", 20},    {"good", 6}};
  return r;
}

// The file with its checksum made good again over what is changed: what a hand that means it
// can write.
std::string signed_again(std::string body) {
  const uint64_t sum = fnv1a(body);
  for (int i = 0; i < 8; ++i) body += static_cast<char>(static_cast<uint8_t>(sum >> (8 * i)));
  return body;
}
std::string with_header(const std::string& file, const std::string& from, const std::string& to) {
  std::string body = file.substr(0, file.size() - 8);
  const size_t at = body.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) body.replace(at, from.size(), to);
  return signed_again(body);
}

TEST(ReplayFormat, WhatIsWrittenReadsBackToTheBit) {
  const Replay r = sample();
  const std::string bytes = encode_replay(r);
  const DecodedReplay d = decode_replay(bytes);
  ASSERT_TRUE(d.replay) << d.why;
  EXPECT_EQ(*d.replay, r);
  // Doubles that are not on any grid come back exactly too.
  EXPECT_EQ(d.replay->events[8].x, 1.0 / 3);
  EXPECT_EQ(d.replay->pointers[2].x, -3.1);
  // Runs of equal frames cost next to nothing (the checks a fifth of a byte a frame), an event at
  // its pointer's place a byte or two.
  Replay even;
  even.build = r.build;
  even.song = 6;
  const auto size_of = [&](size_t ticks, bool with_events) {
    even.tick_us.assign(ticks, 33333);
    even.events.clear();
    for (uint32_t t = 0; with_events && t + 1 < ticks; t += 6) {
      even.events.push_back({t, ReplayEvent::Kind::kDown, 1, 240, 720, 0, 0});
      even.events.push_back({t + 1, ReplayEvent::Kind::kUp, 1, 240, 720, 0, 0});
    }
    even.checks.assign(checks_for(ticks), {1, 2, 3});
    EXPECT_EQ(*decode_replay(encode_replay(even)).replay, even);
    return static_cast<double>(encode_replay(even).size());
  };
  const double one = size_of(1, false), quiet = size_of(3000, false), busy = size_of(3000, true);
  EXPECT_LT(quiet - one, 0.21 * 3000);
  EXPECT_LE(busy - quiet, 1.5 * static_cast<double>(even.events.size()) + 16);
}

TEST(ReplayFormat, AnImportedSongKeepsItsIdAndDifficulty) {
  Replay r = sample();
  r.song = 0;
  r.song_id = "song-00ff00ff00ff00ff";
  r.difficulty = "expert";
  const DecodedReplay d = decode_replay(encode_replay(r));
  ASSERT_TRUE(d.replay) << d.why;
  EXPECT_EQ(d.replay->song_key(), "song-00ff00ff00ff00ff.expert");
  EXPECT_EQ(*d.replay, r);
}

TEST(ReplayFormat, DamagedAndForeignFilesAreRefusedInOneLine) {
  const std::string good = encode_replay(sample());
  const size_t header_end = good.find("\n\n");
  std::string flipped = good;
  flipped[header_end + 40] ^= 0x10;
  // A step of a real written with a tag no writer uses (odd, not 1), signed again: its lowest
  // bit set where a press one sixteenth aside and two sixteenths aside are first written apart.
  std::string odd_tag;
  {
    Replay a = sample(), b = sample();
    a.events[1].x = 96 + 1.0 / 16;
    b.events[1].x = 96 + 2.0 / 16;
    std::string body = encode_replay(a);
    const std::string other = encode_replay(b);
    body.resize(body.size() - 8);
    size_t at = 0;
    while (at < body.size() && body[at] == other[at]) ++at;
    EXPECT_LT(at, body.size());
    if (at < body.size()) body[at] = static_cast<char>(body[at] | 1);
    odd_tag = signed_again(body);
  }
  struct Case {
    const char* what;
    std::string bytes;
    ReplayFault fault;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"empty", "", ReplayFault::kForeign, "not a replay"},
      {"another file", "[1]\naciertos=3\n", ReplayFault::kForeign, "not a replay"},
      {"a later format", "trifret-replay 2\nbuild=0\n", ReplayFault::kForeign, "format 2"},
      {"no version", "trifret-replay x\n", ReplayFault::kForeign, "no version"},
      {"cut in its header", good.substr(0, 60), ReplayFault::kDamaged, ""},
      {"cut in its body", good.substr(0, header_end + 30), ReplayFault::kDamaged, "checksum"},
      {"its checksum cut", good.substr(0, good.size() - 3), ReplayFault::kDamaged, "checksum"},
      {"a byte flipped", flipped, ReplayFault::kDamaged, "checksum"},
      {"a field of a later build", with_header(good, "end=", "shine=1\nend="),
       ReplayFault::kForeign, "does not know"},
      {"a field twice", with_header(good, "end=", "frame=2\nend="), ReplayFault::kDamaged, "twice"},
      {"a field missing", with_header(good, "chart=", "charted="), ReplayFault::kForeign, ""},
      {"no song", with_header(good, "song=4", "song=13"), ReplayFault::kDamaged, "song"},
      {"a random source of three words",
       with_header(good, " 0000000000000003 ", "_0000000000000003 "), ReplayFault::kDamaged,
       "random"},
      {"a bad id", with_header(good, "song=4", "song=song-xyz"), ReplayFault::kDamaged, "song"},
      {"a built-in song with a difficulty",
       with_header(good, "song=4\n", "song=4\ndifficulty=easy\n"), ReplayFault::kDamaged,
       "difficulty"},
      {"a control character in the title", with_header(good, "Copper", "Cop\x1bper"),
       ReplayFault::kDamaged, "title"},
      {"a title too long", with_header(good, "Copper", std::string(300, 'C')),
       ReplayFault::kDamaged, "title"},
      {"a real's step with a tag of no writer", odd_tag, ReplayFault::kDamaged, ""},
      {"a pointer far off", with_header(good, "120.25", "1e300"), ReplayFault::kDamaged,
       "pointer0"},
      {"a result that is no number", with_header(good, "result.hits=276", "result.hits=nan"),
       ReplayFault::kDamaged, "result.hits"},
      {"more frames than it holds", with_header(good, "ticks=192", "ticks=193"),
       ReplayFault::kDamaged, ""},
      {"fewer frames than it holds", with_header(good, "ticks=192", "ticks=191"),
       ReplayFault::kDamaged, ""},
      {"more frames than any replay", with_header(good, "ticks=192", "ticks=99999999"),
       ReplayFault::kDamaged, "ticks"},
      {"more events than it holds", with_header(good, "events=10", "events=11"),
       ReplayFault::kDamaged, ""},
      {"fewer events than it holds", with_header(good, "events=10", "events=9"),
       ReplayFault::kDamaged, ""},
      {"checks that do not fit", with_header(good, "checks=7", "checks=8"), ReplayFault::kDamaged,
       "checks"},
      {"bytes after its checksum", with_header(good, "\n\n", "\n\n") + "x", ReplayFault::kDamaged,
       "checksum"},
      {"bytes after its body", signed_again(good.substr(0, good.size() - 8) + "x"),
       ReplayFault::kDamaged, "after its end"},
  };
  for (const Case& c : cases) {
    const DecodedReplay d = decode_replay(c.bytes);
    EXPECT_FALSE(d.replay) << c.what;
    EXPECT_EQ(d.fault, c.fault) << c.what << ": " << d.why;
    EXPECT_NE(d.why.find(c.says), std::string::npos) << c.what << ": " << d.why;
    EXPECT_FALSE(d.why.empty()) << c.what;
    EXPECT_EQ(d.why.find('\n'), std::string::npos) << c.what;
    EXPECT_LT(d.why.size(), 200u) << c.what;
  }
}

TEST(ReplayFormat, ValuesBeyondTheirBoundsAreRefused) {
  // Written by hand, each one bad in one way, with a good checksum.
  const auto refused = [](Replay r, const char* what) {
    const DecodedReplay d = decode_replay(encode_replay(r));
    EXPECT_FALSE(d.replay) << what;
    EXPECT_EQ(d.fault, ReplayFault::kDamaged) << what << ": " << d.why;
  };
  Replay r = sample();
  r.tick_us[5] = 0;
  refused(r, "a frame of no time");
  r = sample();
  r.tick_us[5] = kMaxTickUs + 1;
  refused(r, "a frame over an hour");
  r = sample();
  r.events[1].age_us = kMaxReplayAgeUs * 2;
  refused(r, "a press an age ago");
  r = sample();
  r.events[1].x = std::numeric_limits<double>::infinity();
  refused(r, "a press nowhere");
  r = sample();
  r.events[4].code = 65;
  refused(r, "a key no play takes");
  r = sample();
  r.events.back().tick = static_cast<uint32_t>(r.tick_us.size());
  refused(r, "an event after the last frame");
  r = sample();
  r.events.assign(kMaxEventsPerTick + 1, {3, ReplayEvent::Kind::kKey, 0, 0, 0, 1001, 0});
  refused(r, "too many events in one frame");
}

TEST(ReplayFormat, TheFuzzSeedsAreReplaysThisBuildReads) {
  // A seed this build refuses leaves the fuzzer at the door: when the format changes, record
  // them again (docs/replay-format.md).
  const std::filesystem::path dir =
      std::filesystem::path(TRIFRET_SOURCE_DIR) / "fuzz/corpus/replay";
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const DecodedReplay d = decode_replay(bytes);
    EXPECT_TRUE(d.replay) << entry.path().filename() << ": " << d.why;
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

}  // namespace
}  // namespace tf
