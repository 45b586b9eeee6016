// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "core/catalogue.h"

namespace {

std::string Lines(int from, int to, const std::string& end = "\r\n") {
  std::string s;
  for (int i = from; i <= to; ++i) s += "message " + std::to_string(i) + end;
  return s;
}

TEST(Catalogue, SeventyLinesLoadAndTheRestIsNeverRead) {
  std::string file = Lines(1, 70) + "a 71st line\r\n" + "\xff garbage without an end";
  CatalogueResult r = ParseCatalogue(file);
  ASSERT_EQ(r.error, 0) << r.cause;
  EXPECT_EQ(Message(1), "message 1");
  EXPECT_EQ(Message(70), "message 70");
  EXPECT_EQ(Message(71), "");
  EXPECT_EQ(Message(0), "");
}

// Lines after message 70 carry the texts of the later screens, with LF or
// CR LF ends; a catalogue of only the seventy loads as before.
TEST(Catalogue, LinesAfterTheSeventyAreTheLaterTexts) {
  CatalogueResult r = ParseCatalogue(Lines(1, 70) + "# later texts\r\nfirst\r\nsecond\nthird");
  ASSERT_EQ(r.error, 0) << r.cause;
  ASSERT_NE(ExtraMessage(71), nullptr);
  EXPECT_EQ(*ExtraMessage(71), "first");
  EXPECT_EQ(*ExtraMessage(72), "second");
  EXPECT_EQ(*ExtraMessage(73), "third");
  EXPECT_EQ(ExtraMessage(74), nullptr);
  EXPECT_EQ(ExtraMessage(70), nullptr);
  ASSERT_EQ(ParseCatalogue(Lines(1, 70)).error, 0);
  EXPECT_EQ(ExtraMessage(71), nullptr);
}

TEST(Catalogue, CommentsAnywhereDoNotShiftTheNumbering) {
  std::string file = "# header\r\n#another\r\n" + Lines(1, 10) + "# between\r\n" + Lines(11, 69) +
                     "#just before the last\r\n" + Lines(70, 70);
  ASSERT_EQ(ParseCatalogue(file).error, 0);
  EXPECT_EQ(Message(10), "message 10");
  EXPECT_EQ(Message(11), "message 11");
  EXPECT_EQ(Message(70), "message 70");
}

TEST(Catalogue, ABlankBeforeTheHashMakesAMessage) {
  std::string file = " # not a comment\r\n" + Lines(2, 70);
  ASSERT_EQ(ParseCatalogue(file).error, 0);
  EXPECT_EQ(Message(1), " # not a comment");
  EXPECT_EQ(Message(2), "message 2");
}

TEST(Catalogue, LongLinesKeepTheirFirst255Characters) {
  std::string longLine(300, 'x');
  longLine[254] = 'y';
  longLine[255] = 'z';
  ASSERT_EQ(ParseCatalogue(longLine + "\r\n" + Lines(2, 70)).error, 0);
  EXPECT_EQ(Message(1).size(), 255u);
  EXPECT_EQ(Message(1).back(), 'y');
  EXPECT_EQ(Message(2), "message 2");
}

TEST(Catalogue, TheByteAfterTheCarriageReturnIsSkippedWhateverItIs) {
  // CR followed by 'Q' instead of LF: the Q is dropped; other LFs belong to
  // the line.
  std::string file = "one\rQtwo\n2\r\n" + Lines(3, 70);
  ASSERT_EQ(ParseCatalogue(file).error, 0);
  EXPECT_EQ(Message(1), "one");
  EXPECT_EQ(Message(2), "two\n2");
}

TEST(Catalogue, EmptyLinesFollowTheLineBeforeThem) {
  // After a message an empty line is an empty message; after a comment it
  // is skipped like the comment.
  std::string file = "first\r\n\r\n# comment\r\n\r\n" + Lines(3, 70);
  ASSERT_EQ(ParseCatalogue(file).error, 0);
  EXPECT_EQ(Message(1), "first");
  EXPECT_EQ(Message(2), "");
  EXPECT_EQ(Message(3), "message 3");
}

TEST(Catalogue, LinesEndedByLineFeedsAloneLoadAsTheSameMessages) {
  // The line end is the one the first line has: a file written by an editor
  // of this system, LF only, reads as its CR LF original; once it reads LF
  // line ends, a CR before a LF is dropped (a file only partly converted).
  const std::string crlf = "# header\r\n" + Lines(1, 69) + "#c\r\n" + std::string(300, 'x') + "\r\n";
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  const std::string mixed = "# header\n" + crlf.substr(crlf.find('\n') + 1);
  for (const std::string* file : {&crlf, static_cast<const std::string*>(&lf), &mixed}) {
    CatalogueResult r = ParseCatalogue(*file);
    ASSERT_EQ(r.error, 0) << r.cause;
    EXPECT_EQ(Message(1), "message 1");
    EXPECT_EQ(Message(69), "message 69");
    EXPECT_EQ(Message(70), std::string(255, 'x'));
  }
  // A carriage return that does not end the line stays in the text.
  std::string inner = "first\na\rb\n" + Lines(3, 70, "\n");
  ASSERT_EQ(ParseCatalogue(inner).error, 0);
  EXPECT_EQ(Message(2), "a\rb");
}

struct IncompleteCase {
  const char* name;
  std::string file;
};

void PrintTo(const IncompleteCase& c, std::ostream* os) { *os << c.name; }

class IncompleteCatalogue : public ::testing::TestWithParam<IncompleteCase> {};

TEST_P(IncompleteCatalogue, EndsWithError100) {
  CatalogueResult r = ParseCatalogue(GetParam().file);
  EXPECT_EQ(r.error, 100);
  EXPECT_FALSE(r.cause.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncompleteCatalogue,
    ::testing::Values(
        IncompleteCase{"Empty", ""},
        IncompleteCase{"SixtyNineLines", Lines(1, 69)},
        IncompleteCase{"LastLineWithoutItsFollowingByte", Lines(1, 69) + "message 70\r"},
        IncompleteCase{"LastLineWithoutCarriageReturn", Lines(1, 69) + "message 70"},
        IncompleteCase{"LineFeedsSixtyNineLines", Lines(1, 69, "\n")},
        IncompleteCase{"LineFeedsLastLineWithoutItsLineFeed", Lines(1, 69, "\n") + "message 70"},
        IncompleteCase{"CommentsOnly", "# a\r\n# b\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
