// The notes.mid reader: tempo maps, running status, meta and system-exclusive events of any
// length, the choice of the guitar track, and every way a file can be broken.
#include <gtest/gtest.h>

#include <cmath>

#include "songs/imported_chart.hpp"
#include "tests/songs/print_notes.hpp"
#include "tests/songs/song_fixtures.hpp"

namespace tf {
namespace {

using test::midi_file;
using test::MidiTrack;

std::optional<SongChart> read(const std::vector<uint8_t>& b, std::string* why = nullptr) {
  return read_midi_chart({b.data(), b.size()}, why);
}

std::vector<double> times(const SongChart& c, Difficulty d) {
  std::vector<double> out;
  for (const FretNote& n : c.parts[static_cast<size_t>(d)]) out.push_back(n.seconds);
  return out;
}

// Tempo 120 until tick 960, then 240; notes in the expert range at ticks 480, 960 and 1440, held
// 120, 120 and 60 ticks (the last one ended by a note-on of velocity 0).
MidiTrack tempo_track() {
  MidiTrack t;
  t.tempo(0, 500000).tempo(960, 250000).end();
  return t;
}
MidiTrack notes_track(bool running) {
  MidiTrack t;
  t.running_status(running).name("PART GUITAR");
  t.on(480, 96).on(0, 100).off(120, 96).off(0, 100);
  t.on(360, 97).off(120, 97).on(360, 98, 0).on(0, 98).on(60, 98, 0).end();
  return t;
}

TEST(MidiChart, TempoChangesGiveEachNoteItsTime) {
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "running status" : "status on every event");
    std::string why;
    const auto chart = read(midi_file(1, 480, {tempo_track(), notes_track(running)}), &why);
    ASSERT_TRUE(chart) << why;
    EXPECT_EQ(chart->parts[3], (std::vector<FretNote>{{0.5, 0, 0.125, 0.25},
                                                      {0.5, 4, 0.125, 0.25},
                                                      {1.0, 1, 0.0625, 0.25},
                                                      {1.25, 2, 0.03125, 0.125}}));
    for (int d = 0; d < 3; ++d) EXPECT_TRUE(chart->parts[static_cast<size_t>(d)].empty());
  }
}

TEST(MidiChart, ANotesLengthRunsToItsNoteOff) {
  // 480 ticks a beat; 120 beats a minute until tick 960, then 240.
  const struct {
    const char* what;
    MidiTrack notes;
    std::vector<FretNote> expect;
  } cases[] = {
      {"across the tempo change: half a second at 120, a quarter at 240",
       MidiTrack().on(720, 96).off(480, 96).end(),
       {{0.75, 0, 0.375, 1.0}}},
      {"a note-on of a sounding key ends the note before",
       MidiTrack().on(0, 97).on(240, 97).off(240, 97).end(),
       {{0, 1, 0.25, 0.5}, {0.25, 1, 0.25, 0.5}}},
      {"no note-off: no length", MidiTrack().on(0, 98).end(960), {{0, 2}}},
      {"a note-off of another key, or with nothing sounding, ends nothing",
       MidiTrack().off(0, 99).on(0, 99).off(480, 100).off(0, 84).off(480, 99).end(),
       {{0, 3, 1.0, 2.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    const auto chart = read(midi_file(1, 480, {tempo_track(), c.notes}), &why);
    ASSERT_TRUE(chart) << why;
    EXPECT_EQ(chart->parts[3], c.expect);
  }
}

TEST(MidiChart, OfTwoTempoChangesAtOneTickTheLastHolds) {
  MidiTrack t;
  t.tempo(0, 250000).tempo(0, 1000000).on(480, 96).tempo(0, 250000).tempo(0, 500000);
  t.on(480, 97).end();
  const auto chart = read(midi_file(0, 480, {t}));
  ASSERT_TRUE(chart);
  EXPECT_EQ(times(*chart, Difficulty::kExpert), (std::vector<double>{1.0, 1.5}));
}

TEST(MidiChart, FormatZeroAndEachDifficultysKeyRange) {
  MidiTrack t;
  t.tempo(0, 750000);
  for (int key : {59, 60, 64, 65, 71, 72, 76, 84, 88, 96, 100, 101, 116}) t.on(100, key);
  t.end();
  const auto chart = read(midi_file(0, 100, {t}));
  ASSERT_TRUE(chart);
  // 100 ticks are 0.75 s at this tempo; keys outside the four ranges are no notes.
  const auto at = [](int k) { return 0.75 * k; };
  EXPECT_EQ(chart->parts[0], (std::vector<FretNote>{{at(2), 0}, {at(3), 4}}));
  EXPECT_EQ(chart->parts[1], (std::vector<FretNote>{{at(6), 0}, {at(7), 4}}));
  EXPECT_EQ(chart->parts[2], (std::vector<FretNote>{{at(8), 0}, {at(9), 4}}));
  EXPECT_EQ(chart->parts[3], (std::vector<FretNote>{{at(10), 0}, {at(11), 4}}));
}

TEST(MidiChart, MetaAndSystemExclusiveEventsOfAnyLengthAreSteppedOver) {
  // Lengths around the one-byte and two-byte variable-length boundaries, and a long one.
  for (size_t len : {0u, 1u, 127u, 128u, 300u, 20000u}) {
    SCOPED_TRACE(len);
    MidiTrack t;
    t.running_status(true).on(0, 96);
    t.meta(10, 0x01, std::string(len, 'x')).sysex(10, std::string(len, '\x7f'));
    t.meta(0, 0x7f, std::string(len, '\xff'));
    t.on(460, 97).end();
    std::string why;
    const auto chart = read(midi_file(0, 480, {t}), &why);
    ASSERT_TRUE(chart) << why;
    EXPECT_EQ(times(*chart, Difficulty::kExpert), (std::vector<double>{0, 0.5}));
  }
}

TEST(MidiChart, SmpteTimingCountsTicksPerSecond) {
  MidiTrack t;
  t.tempo(0, 250000).on(50, 96).on(50, 97).end();  // the tempo changes nothing here
  // 25 frames per second, 4 ticks per frame: 100 ticks a second.
  const uint16_t division = static_cast<uint16_t>((static_cast<uint8_t>(-25) << 8) | 4);
  const auto chart = read(midi_file(0, division, {t}));
  ASSERT_TRUE(chart);
  EXPECT_EQ(times(*chart, Difficulty::kExpert), (std::vector<double>{0.5, 1.0}));
  // Such a file has no beats: a length counts beats of 120 a minute, so 75 ticks (0.75 s) held
  // are a beat and a half.
  MidiTrack held;
  held.on(50, 98).off(75, 98).end();
  const auto with_length = read(midi_file(0, division, {held}));
  ASSERT_TRUE(with_length);
  EXPECT_EQ(with_length->parts[3], (std::vector<FretNote>{{0.5, 2, 0.75, 1.5}}));
}

TEST(MidiChart, TheGuitarTrackIsFoundByNameElseTheFirstTrackWithNotes) {
  auto track = [](const char* name, int key) {
    MidiTrack t;
    if (name) t.name(name);
    t.on(480, key).end();
    return t;
  };
  const struct {
    const char* what;
    std::vector<MidiTrack> tracks;
    int fret;
  } cases[] = {
      {"named after an unnamed one", {track(nullptr, 96), track("PART GUITAR", 97)}, 1},
      {"old name", {track("Sampler", 96), track("T1 GEMS", 98)}, 2},
      {"no name matches", {track("Sampler (MIDI)", 99), track("Other", 98)}, 3},
      {"other parts passed over", {track("PART DRUMS", 96), track("Lead", 100)}, 4},
      {"names in any case", {track("x", 96), track(" part guitar ", 100)}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto chart = read(midi_file(1, 480, c.tracks));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->parts[3].size(), 1u);
    EXPECT_EQ(chart->parts[3][0].fret, c.fret);
  }
}

TEST(MidiChart, BrokenFilesAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = midi_file(1, 480, {tempo_track(), notes_track(true)});
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  MidiTrack no_end;
  no_end.on(0, 96);
  MidiTrack bad_vlq;
  bad_vlq.bytes = {0xff, 0xff, 0xff, 0xff, 0x7f, 0x90, 96, 100};
  MidiTrack no_status;
  no_status.bytes = {0x00, 96, 100};
  MidiTrack zero_tempo;
  zero_tempo.tempo(0, 0).end();
  MidiTrack short_tempo;
  short_tempo.meta(0, 0x51, "\x07\xa1").end();
  MidiTrack long_meta;
  long_meta.bytes = {0x00, 0xff, 0x01, 0x81, 0x00, 'x'};  // 128 bytes announced, 1 there
  MidiTrack stray_status;
  stray_status.bytes = {0x00, 0xf4, 0x00, 0xff, 0x2f, 0x00};
  MidiTrack cut_message;
  cut_message.bytes = {0x00, 0x90, 96, 0x80};
  MidiTrack late;
  late.tempo(0, 0xffffff).on(0x0fffffff, 96).end();  // about 26 hours in
  MidiTrack drums;
  drums.name("PART DRUMS").on(0, 96).end();
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a MIDI file"},
      {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a MIDI file"},
      {"header too long", with(4, {0, 0, 0xff, 0}), "a broken MIDI header"},
      {"format 2", with(9, {2}), "MIDI format 2"},
      {"format 0, two tracks", with(9, {0}), "format 0"},
      {"resolution 0", with(12, {0, 0}), "resolution 0"},
      {"broken SMPTE", with(12, {0xe7, 0}), "SMPTE"},
      {"tracks missing", with(11, {5}), "ends before track 3 of 5"},
      {"chunk too long", with(18, {0x7f}), "past the end of the file"},
      {"no end of track", midi_file(0, 480, {no_end}), "without its end-of-track"},
      {"five-byte number", midi_file(0, 480, {bad_vlq}), "longer than four bytes"},
      {"running status with none", midi_file(0, 480, {no_status}), "data byte"},
      {"tempo 0", midi_file(1, 480, {zero_tempo, notes_track(false)}), "tempo 0 at tick 0"},
      {"tempo of two bytes", midi_file(1, 480, {short_tempo, notes_track(false)}), "not 3"},
      {"meta past the track", midi_file(0, 480, {long_meta}), "past the end of its track"},
      {"system status", midi_file(0, 480, {stray_status}), "status byte 244"},
      {"message cut short", midi_file(0, 480, {cut_message}), "cut short"},
      {"an hour and more", midi_file(0, 480, {late}), "later than one hour"},
      {"no guitar", midi_file(1, 480, {tempo_track(), drums}), "no guitar notes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(read(c.bytes, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(MidiChart, EveryTruncationOfAGoodFileIsRefused) {
  const std::vector<uint8_t> good = midi_file(1, 480, {tempo_track(), notes_track(true)});
  ASSERT_TRUE(read(good));
  for (size_t n = 0; n < good.size(); ++n) {
    std::string why;
    EXPECT_FALSE(read({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)}, &why)) << n;
    EXPECT_FALSE(why.empty()) << n;
  }
}

TEST(MidiChart, NoteCountsAreBounded) {
  MidiTrack t;
  t.running_status(true);
  for (size_t i = 0; i <= kMaxNotesPerPart; ++i) t.on(1, 96);
  t.end();
  std::string why;
  EXPECT_FALSE(read(midi_file(0, 480, {t}), &why));
  EXPECT_NE(why.find("more than 50000 notes in one difficulty"), std::string::npos) << why;
}

}  // namespace
}  // namespace tf
