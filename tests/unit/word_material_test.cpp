// SPDX-License-Identifier: GPL-3.0-or-later
// The material of the word and QSO runs: the shipped word list, the lesson
// filter over it, the QSOs, and the copy check's count of whole words.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "core/learning_options.h"
#include "core/settings.h"
#include "platform/random.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "scoring/history.h"
#include "training/sent_text.h"
#include "scoring/copy_score.h"
#include "training/callsigns.h"
#include "training/charset_menu.h"
#include "training/qso_text.h"
#include "training/word_list.h"

namespace {

// Checks the practice texts at three levels. Plain functions that parse, filter, draw and score
// are called directly, with the generator seeded first where a draw is made. Whole program runs
// are scripted as steps of key presses set up before Run(); the steps copy the sent text and
// screen rows into locals by reference, and the assertions on those wait until Run() has returned.
// The last test writes list files into a scratch folder and loads them. Program runs are not
// seeded here, so they assert only what holds whichever words come up.
std::string ShippedFile() {
  std::ifstream f(std::string(ZELTRAN_SOURCE_DIR) + "/data/ZELTRAN.WRD", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Only the character looked for is lowered, so the set must hold its letters in lower case: 'Q' is
// found in "q" but not in "Q".
bool InSet(char c, std::string_view set) {
  const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return set.find(lower) != std::string_view::npos;
}

TEST(WordList, TheBuiltInListIsTheShippedFileAndSoundsInTheStandardSet) {
  const std::vector<std::string> file = ParseWordList(ShippedFile());
  ASSERT_GT(file.size(), 300u);
  // Equality covers order as well as content, so a change to the data file needs the same change
  // in the built-in list.
  EXPECT_EQ(file, ShippedWords());
  std::set<std::string> seen;
  for (const std::string& w : file) {
    // insert() gives false in second when the word is already there, which is how a duplicate
    // shows.
    EXPECT_TRUE(seen.insert(w).second) << "twice: " << w;
    for (char c : w) EXPECT_TRUE(InSet(c, StandardSet)) << w;
  }
  for (const char* w : {"cq", "de", "rst", "5nn", "tu", "73", "qth", "qrz", "the", "and"})
    EXPECT_EQ(seen.count(w), 1u) << w;
}

// Over every lesson and the whole list: a word is kept exactly when all its
// characters are learned, and the list keeps its order.
TEST(WordList, TheLessonFilterKeepsExactlyTheWordsOfLearnedCharacters) {
  const std::vector<std::string>& all = ShippedWords();
  std::size_t before = 0;
  for (std::size_t lesson = 1; lesson <= LessonOrder.size(); ++lesson) {
    SCOPED_TRACE("lesson " + std::to_string(lesson));
    // Each lesson is a longer prefix of the same order, so its set contains the one before and the
    // number of kept words cannot fall.
    const std::string_view set = LessonOrder.substr(0, lesson);
    const std::vector<std::string> kept = WordsWithin(all, set);
    // Walks through kept in step with the full list: a word missing, added or out of place makes a
    // comparison differ, and surplus words at the tail leave this index short of kept.size().
    std::size_t at = 0;
    for (const std::string& w : all) {
      bool learned = true;
      for (char c : w) learned = learned && InSet(c, set);
      if (learned) {
        ASSERT_LT(at, kept.size()) << w;
        EXPECT_EQ(kept[at++], w);
      }
    }
    EXPECT_EQ(at, kept.size());
    EXPECT_GE(kept.size(), before) << "a lesson has fewer words than the one before";
    before = kept.size();
  }
  // The last pass used the whole order, so a listed word with a character outside it would make
  // this count fall short.
  EXPECT_EQ(before, all.size());
}

struct ParseCase {
  const char* name;
  const char* text;
  std::vector<std::string> words;
};

// GoogleTest finds this by the argument's type and prints the case name instead of the struct's
// bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class WordListFile : public testing::TestWithParam<ParseCase> {};

TEST_P(WordListFile, GivesItsWords) { EXPECT_EQ(ParseWordList(GetParam().text), GetParam().words); }

// The case name becomes part of the test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Files, WordListFile,
    testing::Values(ParseCase{"OneALine", "cq\nde\n73", {"cq", "de", "73"}},
                    ParseCase{"CrLfAndBlanks", "  cq \r\n\r\n\tde\r\n", {"cq", "de"}},
                    ParseCase{"Comments", "# list\ncq\n  # more\nde\n", {"cq", "de"}},
                    ParseCase{"CapitalsLowered", "QTH\nQrZ?\n", {"qth", "qrz?"}},
                    ParseCase{"SeveralOnALine", "cq de\n", {"cq", "de"}}, ParseCase{"Empty", "", {}}),
    [](const testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

TEST(WordList, DrawnWordsComeFromTheListAndNeverTwiceInARow) {
  plat::SeedRandom(5);
  const std::vector<std::string> list = {"cq", "de", "73"};
  const std::string drawn = DrawWords(list, 300);
  // The words are string views, so the drawn text stays in a named string for as long as they are
  // read.
  std::vector<std::string_view> words = SplitGroups(drawn);
  ASSERT_EQ(words.size(), 300u);
  std::set<std::string_view> kinds;
  for (std::size_t k = 0; k < words.size(); ++k) {
    EXPECT_TRUE(words[k] == "cq" || words[k] == "de" || words[k] == "73") << words[k];
    if (k > 0) {
      EXPECT_NE(words[k], words[k - 1]) << "at " << k;
    }
    kinds.insert(words[k]);
  }
  EXPECT_EQ(kinds.size(), 3u);
  // With a single word there is no other to change to, so the rule against repeats gives way. Each
  // word, the last included, is followed by a space.
  EXPECT_EQ(DrawWords({"ee"}, 3), "ee ee ee ");
  EXPECT_EQ(DrawWords({}, 3), "");
}

// Five overs in the usual order: the call, the answer, then report, name
// and place, then rig and weather, then 73; calls of the ITU shape, and
// the names and places vary.
TEST(Qso, OversComeInTheUsualOrderWithVariedNamesAndPlaces) {
  plat::SeedRandom(11);
  std::set<std::string> names, places;
  // Groups 1 and 2 are the two calls, 3 the report, 4 the name and 5 the place. The back
  // references demand the same calls in the same order at the end: an over that opens "DL1ABC de
  // K1XY" must close "hw? DL1ABC de K1XY k".
  const std::regex over3("^(\\S+) de (\\S+) = tnx fer call = ur rst (\\d\\d\\d|5nn) \\S+ = name (\\w+) \\w+ = qth (\\w+) "
                         "\\w+ = hw\\? \\1 de \\2 k$");
  for (int k = 0; k < 50; ++k) {
    const std::string q = DrawQso();
    std::vector<std::string> lines;
    // Every over, the last too, must end in a newline. "a\nb" would give one line and then fail at
    // "b", because no newline follows it.
    for (std::size_t at = 0; at < q.size();) {
      std::size_t nl = q.find('\n', at);
      ASSERT_NE(nl, std::string::npos) << q;
      lines.push_back(q.substr(at, nl - at));
      at = nl + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << q;
    // rfind() with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("cq cq cq de ", 0), 0u) << lines[0];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[2], m, over3)) << lines[2];
    // The shape test accepts capitals only, so this also requires the calls to stay in capitals
    // within the lower-case text.
    EXPECT_TRUE(IsCallsignShape(m[1].str())) << m[1];
    EXPECT_TRUE(IsCallsignShape(m[2].str())) << m[2];
    names.insert(m[4].str());
    places.insert(m[5].str());
    const std::string& four = lines[3];
    // find() gives npos, the largest value, for a missing word. A gap before the end therefore
    // breaks one of the comparisons below, but a missing " wx " would still satisfy rig < wx,
    // hence its own test.
    std::size_t rst = four.find(" rst "), name = four.find(" name "), qth = four.find(" qth "),
                rig = four.find(" rig "), wx = four.find(" wx ");
    EXPECT_TRUE(rst < name && name < qth && qth < rig && rig < wx && wx != std::string::npos) << four;
    EXPECT_NE(lines[4].find(" 73 "), std::string::npos) << lines[4];
  }
  EXPECT_GE(names.size(), 15u);
  EXPECT_GE(places.size(), 15u);
}

TEST(Qso, WithinALessonEveryWordUsesLearnedCharacters) {
  plat::SeedRandom(3);
  for (std::size_t lesson : {10u, 27u, 40u}) {
    const std::string_view set = LessonOrder.substr(0, lesson);
    const std::string q = DrawQsoWithin(set);
    // An empty text would pass the character loop without a single check.
    EXPECT_FALSE(q.empty()) << lesson;
    for (char c : q)
      if (c != ' ' && c != '\n') {
        EXPECT_TRUE(InSet(c, set)) << "lesson " << lesson << ": " << q;
      }
  }
}

struct WordCase {
  const char* name;
  const char* sent;
  const char* copy;
  // The expected percent is right over sent plus extra, rounded: two words right of two sent with
  // one extra give 2 / 3, or 67. Nothing sent and nothing copied counts as 100.
  int sentWords, right, extra, percent;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class WordScore : public testing::TestWithParam<WordCase> {};

TEST_P(WordScore, CountsWholeWords) {
  const WordCase& c = GetParam();
  const WordTally t = CountWords(ScoreCopy(c.sent, c.copy));
  EXPECT_EQ(t.sent, c.sentWords);
  EXPECT_EQ(t.right, c.right);
  EXPECT_EQ(t.extra, c.extra);
  EXPECT_EQ(WordAccuracyPercent(t), c.percent);
}

// Case is ignored in the comparison. A letter added to a word spoils that word but does not count
// as an extra one, while a whole added word lowers the percentage and leaves right unchanged.
INSTANTIATE_TEST_SUITE_P(
    Copies, WordScore,
    testing::Values(WordCase{"AllRight", "cq de DL1ABC k ", "CQ DE dl1abc K", 4, 4, 0, 100},
                    WordCase{"OneLetterWrongCostsTheWord", "cq de DL1ABC k ", "cq de DL1ABD k", 4, 3, 0, 75},
                    WordCase{"ALetterAddedCostsTheWord", "name bob ", "name bobb", 2, 1, 0, 50},
                    WordCase{"AWordMissed", "ur rst 599 ", "ur 599", 3, 2, 0, 67},
                    WordCase{"AWordAdded", "tu 73 ", "tu 73 ee", 2, 2, 1, 67},
                    WordCase{"NothingCopied", "tu 73 ", "", 2, 0, 0, 0}, WordCase{"NothingAtAll", "", "", 0, 0, 0, 100}),
    [](const testing::TestParamInfo<WordCase>& i) { return std::string(i.param.name); });

// Alt-W: a run of the lesson's words goes straight on to the check, which
// scores whole words beside characters and keeps them in the history.
class WordRunTest : public ProgramTest {};

TEST_F(WordRunTest, ARunOfTheLessonsWordsIsCheckedByWords) {
  std::string sent, words;
  Steps({[] { plat::sim::Type(" "); },
         [] {
           Settings.characterSet = std::string(LessonOrder.substr(0, 12));
           LearningOptions.runGroups = 5;
           plat::sim::Extended(scan::kAltW);
         },
         [&] {
           sent = SentText();
           std::vector<std::string_view> w = SplitGroups(sent);
           // The letter is joined to the first word without a space, so the number of words stays
           // five and the expected extra count stays 0.
           std::string copy = std::string(w.at(0)) + "q";  // one word wrong
           for (std::size_t k = 1; k < w.size(); ++k) copy += " " + std::string(w[k]);
           plat::sim::Type(copy + "\r\r");
         },
         [&] {
           // The result row is copied now, while it is on the screen; the following steps move the
           // program on.
           for (int r = 1; r <= 25; ++r)
             if (Row(r).find("words right") != std::string::npos) words = Row(r);
           plat::sim::Type(" ");
         },
         [] { plat::sim::Extended(scan::kF10); }});
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(SplitGroups(sent).size(), 5u) << sent;
  for (char c : sent) {
    if (c != ' ') {
      EXPECT_TRUE(InSet(c, LessonOrder.substr(0, 12))) << sent;
    }
  }
  // One spoiled word of five leaves 4 / 5, or 80 %.
  EXPECT_NE(words.find("4 of 5 words right (80 %), 0 extra."), std::string::npos) << words;
  HistoryRead h = ReadHistory((dir_ / kHistoryFile).string());
  // Must hold before the first record is read below.
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_EQ(h.records[0].material, "words");
  EXPECT_EQ(h.records[0].wordsSent, 5);
  EXPECT_EQ(h.records[0].wordsRight, 4);
}

struct RunCase {
  const char* name;
  std::uint8_t key;
  const char* material;
  bool stopped;  // a key pressed while it sounds
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// ProgramTest already brings the test base class, so only the parameter interface is added beside
// it.
class MaterialRunTest : public ProgramTest, public testing::WithParamInterface<RunCase> {};

// Heard to its end a run asks for the copy at once; stopped by a key it
// says how to check it, and Alt-C then checks what was sent.  The text is
// kept with its material either way.
TEST_P(MaterialRunTest, EndsInTheCheckOrSaysHowToCheck) {
  const RunCase& c = GetParam();
  std::string prompt, stoppedRow, sent;
  // Starts as true so that the test fails if the step that reads the sent text is not reached.
  bool nothingSent = true;
  int delays = 0;
  Steps({[] { plat::sim::Type(" "); },
         [&] {
           LearningOptions.runGroups = 8;
           if (c.stopped) {
             // The key arrives in the middle of the run: the hook counts delays and types at the
             // 120th. Comparing with == rather than >= makes it a single key press.
             plat::sim::OnDelay([&](int) {
               if (++delays == 120) plat::sim::Type("x");
             });
           }
           plat::sim::Extended(c.key);
         },
         [&] {
           sent = SentText();
           // Both rows are looked for in either case, so the checks after the run can also show
           // that the wrong one did not appear.
           for (int r = 1; r <= 25; ++r) {
             if (Row(r).find("Your copy") != std::string::npos) prompt = Row(r);
             if (Row(r).find("Run stopped") != std::string::npos) stoppedRow = Row(r);
           }
           nothingSent = SplitGroups(sent).empty();
           // A run heard to its end is waiting for the copy, so Esc goes in first and F10 follows
           // in the next step; a stopped run gets F10 at once.
           if (c.stopped) plat::sim::Extended(scan::kF10);
           else plat::sim::Type("\x1b");
         },
         [] { plat::sim::Extended(scan::kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(nothingSent);
  EXPECT_EQ(RunMaterial(), c.material);
  if (c.stopped) {
    EXPECT_FALSE(stoppedRow.empty());
    EXPECT_TRUE(prompt.empty());
  } else {
    EXPECT_FALSE(prompt.empty());
    EXPECT_TRUE(stoppedRow.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, MaterialRunTest,
                         testing::Values(RunCase{"WordsToTheEnd", scan::kAltW, "words", false},
                                         RunCase{"WordsStopped", scan::kAltW, "words", true},
                                         RunCase{"QsoToTheEnd", scan::kAltQ, "qso", false},
                                         RunCase{"QsoStopped", scan::kAltQ, "qso", true}),
                         [](const testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

// A word list of the working folder replaces the shipped one; one without
// words leaves the shipped list.
class OwnWordList : public ScratchFolder {};

TEST_F(OwnWordList, ReplacesTheShippedOneWhenItHasWords) {
  EXPECT_EQ(LoadWords(), ShippedWords());
  // A file that exists but yields no words must act like no file at all, not like an empty list.
  WriteFileBytes(dir_ / kWordListFile, "# only comments\n\n");
  EXPECT_EQ(LoadWords(), ShippedWords());
  // Overwrites the file between two loads, so LoadWords() has to read it afresh. The result holds
  // these two words alone, lowered and without their carriage returns: the lists are not merged.
  WriteFileBytes(dir_ / kWordListFile, "# mine\r\nSOTA\r\nwwff\r\n");
  EXPECT_EQ(LoadWords(), (std::vector<std::string>{"sota", "wwff"}));
}

}  // namespace
