// The line reader of the text formats: line numbers count every line, comments are cut by each
// format's rule, and each format accepts exactly what it did with its own reader.
#include "core/text_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/script_input.hpp"
#include "songs/chart.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using Lines = std::vector<std::pair<int, std::string>>;

TEST(TextLines, NumbersEveryLineAndPassesOnThoseWithAWord) {
  struct Case {
    const char* text;
    Comments comments;
    Lines lines;
    int last;
  };
  const Case cases[] = {
      {"", Comments::kAnywhere, {}, 0},
      {"a b\n\n  \n# note\nc", Comments::kAnywhere, {{1, "a b"}, {5, "c"}}, 5},
      {"x 1#c\n#\n", Comments::kAnywhere, {{1, "x 1"}}, 2},
      {"x F#m # c\n  #c\n", Comments::kAtWordStart, {{1, "x F#m "}}, 2},
      {"#c\ty\n\tz #q\n", Comments::kAtWordStart, {{2, "\tz "}}, 2},
      {"a\r\nb\r\n", Comments::kAnywhere, {{1, "a\r"}, {2, "b\r"}}, 2},  // a CR is white space
      {"\r\n \t\v\f\n", Comments::kAnywhere, {}, 2},
  };
  for (const Case& c : cases) {
    Lines got;
    const int last = for_each_line(c.text, c.comments, [&](int n, const std::string& line) {
      got.emplace_back(n, line);
      return true;
    });
    EXPECT_EQ(got, c.lines) << c.text;
    EXPECT_EQ(last, c.last) << c.text;
  }
}

TEST(TextLines, StopsAtTheLineThatSaysSo) {
  Lines got;
  const int last =
      for_each_line("a\n\nb\nc\n", Comments::kAnywhere, [&](int n, const std::string& l) {
        got.emplace_back(n, l);
        return l != "b";
      });
  EXPECT_EQ(got, (Lines{{1, "a"}, {3, "b"}}));
  EXPECT_EQ(last, 3);
}

TEST(TextLines, WordsSplitAtAnyWhiteSpace) {
  EXPECT_EQ(words_of(" a\tbb \r c\v"), (std::vector<std::string>{"a", "bb", "c"}));
  EXPECT_TRUE(words_of(" \t").empty());
}

// A chart ends a line at any '#', even one glued to a word, and counts comment and blank lines.
TEST(TextLines, AChartCutsItsCommentsAnywhere) {
  std::string error;
  const auto chart =
      parse_chart("# song\nbpm 120#fast\n\nfirst_beat 9 # grid\n1 9#first\n2 12\n", &error);
  ASSERT_TRUE(chart) << error;
  EXPECT_EQ(chart->bpm, 120);
  EXPECT_EQ(chart->first_beat, 9);
  EXPECT_EQ(chart->entries, (std::vector<ChartEntry>{{1, 9, false}, {2, 12, false}}));

  EXPECT_FALSE(parse_chart("bpm 120\n# c\n\nfirst_beat x\n", &error));
  EXPECT_EQ(error, "line 4: first_beat needs one whole number");
  EXPECT_FALSE(parse_chart("bpm 120\n\n# first_beat 3\n", &error));
  EXPECT_EQ(error, "line 3: a chart needs both bpm and first_beat");
}

// An input script too; its events keep the line they came from, counted over every line.
TEST(TextLines, AnInputScriptCutsItsCommentsAnywhere) {
  test::TestGame tg;
  const Runtime& rt = tg.make().rt;
  const auto events = parse_script("# run\n5 key back#now\n\n7 key down F# lane 1\n", rt);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].frame, 5u);
  EXPECT_EQ(events[0].line, 2);
  EXPECT_EQ(events[1].frame, 7u);
  EXPECT_EQ(events[1].line, 4);
}

}  // namespace
}  // namespace tf
