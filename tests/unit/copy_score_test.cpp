// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/copy_score.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The alignment written out: a right character as itself, [s>c] a wrong
// one, [s-] a missed one, [+c] an extra one; groups separated by spaces.
std::string Marked(const CopyScore& score) {
  std::string out;
  for (const AlignedGroup& g : score.groups) {
    if (!out.empty()) out += ' ';
    for (const AlignedChar& c : g) {
      auto s = static_cast<char>(c.sent), k = static_cast<char>(c.copied);
      switch (c.mark) {
        case CopyMark::kCorrect: out += s; break;
        case CopyMark::kWrong: out += std::string("[") + s + ">" + k + "]"; break;
        case CopyMark::kMissed: out += std::string("[") + s + "-]"; break;
        case CopyMark::kExtra: out += std::string("[+") + k + "]"; break;
      }
    }
  }
  return out;
}

struct AlignCase {
  const char* name;
  std::string sent;
  std::string copy;
  std::string marked;
  int correct, wrong, missed, extra;
};

void PrintTo(const AlignCase& c, std::ostream* os) { *os << c.name; }

class Alignment : public testing::TestWithParam<AlignCase> {};

TEST_P(Alignment, MarksEachCharacterOnce) {
  const AlignCase& c = GetParam();
  CopyScore s = ScoreCopy(c.sent, c.copy);
  EXPECT_EQ(Marked(s), c.marked);
  EXPECT_EQ(s.correct, c.correct);
  EXPECT_EQ(s.wrong, c.wrong);
  EXPECT_EQ(s.missed, c.missed);
  EXPECT_EQ(s.extra, c.extra);
  EXPECT_EQ(s.sent, s.correct + s.wrong + s.missed);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, Alignment,
    testing::Values(
        AlignCase{"Exact", "abcde fghij ", "abcde fghij", "abcde fghij", 10, 0, 0, 0},
        AlignCase{"LinesAndCaseAsWritten", "abcde fghij ", "ABCDE\r\n  fGhIj\n", "abcde fghij", 10, 0, 0, 0},
        AlignCase{"Substitution", "abcde fghij ", "abxde fghij", "ab[c>x]de fghij", 9, 1, 0, 0},
        // One character missed early in a group does not shift the rest.
        AlignCase{"MissedCharacter", "abcde fghij ", "acde fghij", "a[b-]cde fghij", 9, 0, 1, 0},
        AlignCase{"ExtraCharacter", "abcde fghij ", "abcxde fghij", "abc[+x]de fghij", 10, 0, 0, 1},
        // A whole group not copied: the groups after it still pair up.
        AlignCase{"MissedGroup", "abcde fghij klmno ", "abcde klmno", "abcde [f-][g-][h-][i-][j-] klmno", 10, 0, 5,
                  0},
        AlignCase{"CopyLongerThanSent", "abcde ", "abcde vwxyz", "abcde [+v][+w][+x][+y][+z]", 5, 0, 0, 5},
        AlignCase{"CopyShorterThanSent", "abcde fghij ", "abcde", "abcde [f-][g-][h-][i-][j-]", 5, 0, 5, 0},
        AlignCase{"EmptyCopy", "ab ", "", "[a-][b-]", 0, 0, 2, 0},
        AlignCase{"NothingSent", "", "ab", "[+a][+b]", 0, 0, 0, 2},
        // The last group of a run is often short.
        AlignCase{"ShortLastGroup", "abcde fg ", "abcde fg", "abcde fg", 7, 0, 0, 0},
        // Characters that sound alike count as right: "!" is sent as the comma.
        AlignCase{"SameSoundIsRight", "a!b ", "a,b", "a!b", 3, 0, 0, 0},
        // Accented characters of code page 437: a with diaeresis (84h) and
        // its capital (8Eh); n with tilde (A4h) taken for n.
        AlignCase{"Accented", "\x84\xA4 x ", "\x8En x", "\x84[\xA4>n] x", 2, 1, 0, 0},
        // The characters count whatever blanks the learner left out or put
        // elsewhere: the copy is cut again at the sent groups' ends.
        AlignCase{"WrittenWithoutBlanks", "stabg tabsa gsagt ", "stabgtabsagsagt", "stabg tabsa gsagt", 15, 0, 0,
                  0},
        AlignCase{"BlanksInTheWrongPlaces", "stabg tabsa gsagt ", "sta bgtab sag sagt", "stabg tabsa gsagt", 15,
                  0, 0, 0},
        AlignCase{"RunTogetherWithAMiss", "stabg tabsa gsagt ", "stabgtbsagsagt", "stabg t[a-]bsa gsagt", 14, 0, 1,
                  0},
        // Only the first groups copied, run together: the rest is missed and
        // what was copied still lines up with where it was sent.
        AlignCase{"PartOfTheRunWithoutBlanks", "stabg tabsa gsagt abgts ", "stabgtabsa",
                  "stabg tabsa [g-][s-][a-][g-][t-] [a-][b-][g-][t-][s-]", 10, 0, 10, 0},
        // A copy begun late, run together: it aligns from where it matches.
        AlignCase{"BegunLateWithoutBlanks", "stabg tabsa gsagt abgts ", "gsagtabgts",
                  "[s-][t-][a-][b-][g-] [t-][a-][b-][s-][a-] gsagt abgts", 10, 0, 10, 0}),
    [](const testing::TestParamInfo<AlignCase>& p) { return std::string(p.param.name); });

TEST(CopyScore, AccuracyCountsExtraCharactersAgainstTheCopy) {
  EXPECT_EQ(AccuracyPercent(ScoreCopy("abcde fghij ", "abcde fghij")), 100);
  EXPECT_EQ(AccuracyPercent(ScoreCopy("abcde fghij ", "abcde")), 50);
  // Guesses added after a right copy lower the score.
  EXPECT_EQ(AccuracyPercent(ScoreCopy("abcde ", "abcde vwxyz")), 50);
  EXPECT_EQ(AccuracyPercent(ScoreCopy("abc ", "abd")), 67);
  EXPECT_EQ(AccuracyPercent(ScoreCopy("", "")), 100);
}

TEST(CopyScore, TalliesAndConfusionsPerCharacter) {
  // e taken for i twice, t missed once.
  CopyScore s = ScoreCopy("eeett teete ", "ieett tiee");
  EXPECT_EQ(Marked(s), "[e>i]eett t[e>i]e[t-]e");
  EXPECT_EQ(s.sentOf['e'], 6);
  EXPECT_EQ(s.correctOf['e'], 4);
  EXPECT_EQ(s.sentOf['t'], 4);
  EXPECT_EQ(s.correctOf['t'], 3);
  std::vector<Confusion> top = TopConfusions(s, 5);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].sent, 'e');
  EXPECT_EQ(top[0].copied, 'i');
  EXPECT_EQ(top[0].count, 2);
  EXPECT_EQ(top[1].sent, 't');
  EXPECT_EQ(top[1].copied, 0);
  EXPECT_EQ(TopConfusions(s, 1).size(), 1u);
}

// A long run goes through the band of the large table: one missed group in
// the middle and one changed character must still be found exactly.
TEST(CopyScore, LongRunsAlignInTheBand) {
  std::string sent, copy;
  for (int g = 0; g < 4000; ++g) {
    std::string group;
    for (int k = 0; k < 5; ++k) group += static_cast<char>('a' + (g * 7 + k * 3) % 26);
    sent += group + " ";
    if (g == 1500) continue;
    if (g == 3000) group[2] = '?';
    copy += group + " ";
  }
  CopyScore s = ScoreCopy(sent, copy);
  EXPECT_EQ(s.sent, 20000);
  EXPECT_EQ(s.missed, 5);
  EXPECT_EQ(s.wrong, 1);
  EXPECT_EQ(s.extra, 0);
  EXPECT_EQ(s.correct, 19994);
}

// Input that is not a copy (no spaces, binary bytes) is scored, not trusted.
TEST(CopyScore, GarbageCopyIsBoundedAndCounted) {
  std::string sent = "abcde fghij ";
  std::string copy(100000, 'x');
  copy[500] = '\0';
  copy[700] = '\xff';
  CopyScore s = ScoreCopy(sent, copy);
  EXPECT_EQ(s.sent, 10);
  EXPECT_EQ(s.correct + s.wrong + s.missed, 10);
  EXPECT_EQ(s.extra + s.wrong + s.correct, 100000);
}

}  // namespace
