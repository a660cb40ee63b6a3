/*
 * Tests the parser that turns a style's text into key, patterns, chords and song form. Good input
 * is checked field by field against values worked out from music theory, and bad input must be
 * refused with a message that names the fault. Two further tests cover the double meaning of '#'
 * and the small parsers for single notes and chords.
 */
#include "tools/music/style.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tf::music {
namespace {

TEST(Style, ReadsSettingsSectionsAndForm) {
  std::string error;
  auto s = parse_style(R"(
key A dorian
meter 3
swing 0.5
guitar D2 0.9 0.8 triad 15
lead A4 0.7 0.5
section intro
chords Am*2
section verse
chords Am C+G
kick x..... | x.....x...x.
section chorus
chords F G
form verse chorus verse
)",
                       &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->tonic, 9);
  EXPECT_EQ(s->scale, (std::vector<int>{0, 2, 3, 5, 7, 9, 10}));
  EXPECT_TRUE(s->minor);
  EXPECT_EQ(s->meter, 3);
  // MIDI numbers count 12 to the octave with C4 = 60, so D2 is 3 * 12 + 2 = 38.
  EXPECT_EQ(s->guitar_low, 38);
  EXPECT_EQ(s->voicing, Voicing::triad);
  EXPECT_EQ(s->lead_base, 69);
  EXPECT_EQ(s->intro, 0);
  // Sections are numbered as they appear, so intro, verse and chorus are 0, 1 and 2; the intro is
  // kept apart from the form.
  EXPECT_EQ(s->form, (std::vector<int>{1, 2, 1}));
  ASSERT_EQ(s->sections[0].bars.size(), 2u);     // Am*2
  ASSERT_EQ(s->sections[1].bars[1].size(), 2u);  // C+G share a bar
  EXPECT_EQ(s->sections[1].bars[1][1].root, 7);
  EXPECT_EQ(s->sections[1].kick.steps, "x.....x.....x...x.");
  // The spaces and '|' are dropped, leaving 6 + 12 = 18 steps, so step 18 wraps round to step 0.
  EXPECT_EQ(s->sections[1].kick.at(18), 'x');  // patterns loop
}

TEST(Style, RejectsBadInputWithTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The rest of each text is meant to parse, so the message can only come from the fault named.
  // Messages are matched as a part of the error, which may say more.
  const Case cases[] = {
      {"key H minor\nsection a\nchords C\n", "line 1: bad tonic"},
      {"section a\nchords C Qm\n", "line 2: unknown chord 'Qm'"},
      {"section a\nchords C\nkick x..z\n", "line 3: 'kick': step 'z'"},
      {"hat x...\nsection a\nchords C\n", "line 1: 'hat' belongs inside a section"},
      {"section a\nchords C\nform a b\n", "form names unknown section 'b'"},
      {"section a\n", "section 'a' has no chords"},
      {"lead Q4 0.5 0.5\nsection a\nchords C\n", "line 1: 'lead': expected a note"},
      {"swing 2\nsection a\nchords C\n", "line 1: 'swing': bad value"},
      {"tempo 120\nsection a\nchords C\n", "line 1: unknown setting 'tempo'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_style(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

// Only a '#' that begins a word starts a comment: inside one it is a sharp. Line numbers count
// every line.
TEST(Style, ASharpIsNoComment) {
  std::string error;
  auto s = parse_style("# a style\nkey F# minor # the key\n\nsection a\nchords F#m C#+A\n", &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->tonic, 6);
  ASSERT_EQ(s->sections.size(), 1u);
  ASSERT_EQ(s->sections[0].bars.size(), 2u);
  EXPECT_EQ(s->sections[0].bars[0][0].root, 6);
  EXPECT_EQ(s->sections[0].bars[1].size(), 2u);
  EXPECT_EQ(s->sections[0].bars[1][0].root, 1);

  EXPECT_FALSE(parse_style("# a style\n\nsection a\nchords C Qm#x\n", &error));
  EXPECT_NE(error.find("line 4: unknown chord 'Qm#x'"), std::string::npos) << error;
}

TEST(Style, NotesAndChords) {
  EXPECT_EQ(parse_midi_note("C4"), 60);
  EXPECT_EQ(parse_midi_note("E1"), 28);
  EXPECT_EQ(parse_midi_note("Bb2"), 46);
  // The flat is applied after the octave, so Cb4 is 60 - 1, the B below, and not a note near the
  // top of octave 4.
  EXPECT_EQ(parse_midi_note("Cb4"), 59);
  EXPECT_FALSE(parse_midi_note("E"));
  auto c = parse_chord("F#m7");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->root, 6);
  EXPECT_EQ(c->intervals, (std::vector<int>{0, 3, 7, 10}));
  EXPECT_EQ(c->third(), 3);
  // Read as a chord, A5 is a root and fifth, not a note in octave 5; third() gives 0 when there is
  // no third.
  EXPECT_EQ(parse_chord("A5")->third(), 0);
  EXPECT_FALSE(parse_chord("Xm"));
  EXPECT_FALSE(parse_chord("Cm9"));
}

}  // namespace
}  // namespace tf::music
