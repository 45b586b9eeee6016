// SPDX-License-Identifier: GPL-3.0-or-later
// The check of the learner's sending: synthetic fists with known timing
// and jitter, decoded and judged against the text asked, and the edge file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/morse_table.h"
#include "scoring/key_edge_file.h"
#include "scoring/sending_check.h"

namespace {

// A fist: every length in units of its own dot, each mark and gap varied
// at random by up to `jitter` of itself.
struct Fist {
  double dotMs = 60;
  double dot = 1, dash = 3;
  double elementGap = 1, characterGap = 3, wordGap = 7;
  double jitter = 0;
  // Gaps changed at one place: (index of the mark the gap follows, length).
  std::map<int, double> gapAt;
};

class Jitter {
 public:
  explicit Jitter(std::uint32_t seed) : s_(seed) {}
  double operator()(double amount) {  // 1 +- amount, evenly spread
    s_ = s_ * 1664525u + 1013904223u;
    return 1 + amount * (2.0 * (s_ >> 8) / double(1u << 24) - 1);
  }

 private:
  std::uint32_t s_;
};

std::vector<TimedEdge> Key(const std::string& text, const Fist& f) {
  std::vector<TimedEdge> out;
  Jitter j(12345);
  double t = 0;
  int mark = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    char low = static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i]);
    const char* el = MorseTable(static_cast<std::uint8_t>(low));
    for (const char* p = el; *p; ++p) {
      out.push_back({t, true});
      t += (*p == '-' ? f.dash : f.dot) * f.dotMs * j(f.jitter);
      out.push_back({t, false});
      double gap = p[1] ? f.elementGap : i + 1 < text.size() && text[i + 1] == ' ' ? f.wordGap : f.characterGap;
      if (auto it = f.gapAt.find(mark); it != f.gapAt.end()) gap = it->second;
      t += gap * f.dotMs * j(f.jitter);
      ++mark;
    }
  }
  return out;
}

struct FistCase {
  const char* name;
  const char* text;
  Fist fist;
  const char* read;
  double ratio, elementGap, characterGap, wordGap;  // expected within 2 %; 0: none keyed
  std::vector<Verdict> verdicts;
  std::vector<SendingError::Kind> errors;
  int minScore, maxScore;
};

void PrintTo(const FistCase& c, std::ostream* os) { *os << c.name; }

Fist Make(double jitter, void (*change)(Fist&) = nullptr) {
  Fist f;
  f.jitter = jitter;
  if (change) change(f);
  return f;
}

// Long enough for the jitter to average out.
#define kLong "CQ CQ DE K1ABC K1ABC PSE K PARIS TEST CQ DE W2XYZ QRL QSL"

const FistCase kFists[] = {
    {"PerfectFist", kLong, Make(0.05), kLong, 3.0, 1.0, 3.0, 7.0, {Verdict::kGood}, {}, 95, 100},
    {"PerfectFistNoJitter", "CQ DE K1ABC", Make(0), "CQ DE K1ABC", 3.0, 1.0, 3.0, 7.0, {Verdict::kGood}, {}, 100, 100},
    {"HeavyDashes4To1", kLong, Make(0.05, [](Fist& f) { f.dash = 4; }), kLong, 4.0, 1.0, 3.0,
     7.0, {Verdict::kDashesHeavy}, {}, 80, 95},
    {"ClippedDots", kLong, Make(0.05, [](Fist& f) { f.dot = 0.6; }), kLong, 5.0, 1.0, 3.0, 7.0,
     {Verdict::kDotsClipped}, {}, 75, 95},
    {"CharacterGapsTooShort", "AN EN AN EN AN EN AN EN", Make(0.05, [](Fist& f) { f.characterGap = 1.2; }), "P R P R P R P R", 3.0, 1.0, 1.2,
     7.0, {Verdict::kCharacterGapsShort},
     std::vector<SendingError::Kind>(8, SendingError::Kind::kGapJoined), 0, 40},
    {"WordGapTooLong", kLong, Make(0.05, [](Fist& f) { f.wordGap = 12; }), kLong, 3.0, 1.0, 3.0, 12.0,
     {Verdict::kWordGapsLong}, {}, 80, 95},
    // R's second gap (after its dash, mark 1) long enough to end a letter.
    {"GapInsideALetter", "R", Make(0, [](Fist& f) { f.gapAt[0] = 2.6; }), "EN", 3.0, 1.8, 0, 0,
     {Verdict::kElementGapsLong}, {SendingError::Kind::kGapSplit}, 0, 60},
};

class FistTest : public ::testing::TestWithParam<FistCase> {};

TEST_P(FistTest, FiguresVerdictsAndErrors) {
  const FistCase& c = GetParam();
  // Through the edge file, as --coach reads it (whole milliseconds).
  const EdgeFileRead file = ParseKeyEdges(FormatKeyEdges(Key(c.text, c.fist), c.name));
  ASSERT_EQ(file.fault, EdgeFileRead::Fault::kNone);
  const SendingReport r = CheckSending(file.edges, c.text);
  EXPECT_EQ(r.readText, c.read);
  EXPECT_NEAR(r.dashDotRatio, c.ratio, 0.02 * c.ratio);
  auto near = [](const IntervalFigure& f, double want, const char* what) {
    if (want == 0) {
      EXPECT_EQ(f.count, 0) << what;
    } else {
      EXPECT_GT(f.count, 0) << what;
      EXPECT_NEAR(f.mean, want, 0.02 * want) << what;
    }
  };
  near(r.elementGap, c.elementGap, "element gap");
  near(r.characterGap, c.characterGap, "character gap");
  near(r.wordGap, c.wordGap, "word gap");
  EXPECT_NEAR(r.dotMs, c.fist.dotMs, 0.02 * c.fist.dotMs);
  EXPECT_EQ(r.verdicts, c.verdicts);
  std::vector<SendingError::Kind> kinds;
  for (const SendingError& e : r.errors) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, c.errors);
  EXPECT_GE(r.score, c.minScore);
  EXPECT_LE(r.score, c.maxScore);
  // The spread of a jittered fist shows; of an exact one it is nil.
  if (c.fist.jitter == 0 && r.characterGap.count > 1) {
    EXPECT_LT(r.characterGap.cv, 1e-9);
  }
  if (c.fist.jitter > 0 && r.elementGap.count > 1) {
    EXPECT_GT(r.elementGap.cv, 0.005);
  }
}

INSTANTIATE_TEST_SUITE_P(Fists, FistTest, ::testing::ValuesIn(kFists),
                         [](const ::testing::TestParamInfo<FistCase>& i) { return std::string(i.param.name); });

// The errors name the place and what was read there.
TEST(SendingCheck, AnErrorSaysWhereAndWhatWasRead) {
  Fist split;
  split.gapAt[0] = 2.6;
  SendingReport r = CheckSending(Key("R", split), "R");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].meant, "R");
  EXPECT_EQ(r.errors[0].read, "EN");
  EXPECT_NEAR(r.errors[0].dots, 2.6, 0.05);

  Fist joined;
  joined.gapAt[1] = 1.2;  // after A's dash
  r = CheckSending(Key("AN", joined), "AN");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].kind, SendingError::Kind::kGapJoined);
  EXPECT_EQ(r.errors[0].meant, "A");
  EXPECT_EQ(r.errors[0].next, "N");
  EXPECT_EQ(r.errors[0].read, "P");

  // A dash too short to be one at the end of K (1.4 dots): read as D.
  Fist plain;
  std::vector<TimedEdge> k = Key("K", plain);
  k[5].ms = k[4].ms + 1.4 * plain.dotMs;  // the last dash
  r = CheckSending(k, "K");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].kind, SendingError::Kind::kDashReadAsDot);
  EXPECT_EQ(r.errors[0].read, "D");
  EXPECT_NEAR(r.errors[0].dots, 1.4, 0.05);

  // An element left out: S keyed as I; a letter not keyed at all.
  r = CheckSending(Key("I", plain), "S");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].kind, SendingError::Kind::kElementsWrong);
  EXPECT_EQ(r.errors[0].keyed, "..");
  EXPECT_EQ(r.errors[0].read, "I");
  r = CheckSending(Key("TEST", plain), "TEAST");
  EXPECT_EQ(r.readText, "TEST");
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0].kind, SendingError::Kind::kNotKeyed);
  EXPECT_EQ(r.errors[0].meant, "A");
  EXPECT_EQ(r.accuracy, 80);
}

TEST(SendingCheck, WithoutATextOnlyTheTimingIsJudged) {
  Fist f;
  f.jitter = 0.05;
  const SendingReport r = CheckSending(Key("CQ CQ", f), "");
  EXPECT_FALSE(r.asked);
  EXPECT_EQ(r.readText, "CQ CQ");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_GE(r.score, 95);
  // Marks of one kind only are told apart by the gaps.
  EXPECT_EQ(CheckSending(Key("TTT", Fist{}), "TTT").readText, "TTT");
  EXPECT_EQ(CheckSending(Key("EE", Fist{}), "").readText, "EE");
  EXPECT_EQ(CheckSending(Key("MO", Fist{}), "").readText, "MO");
  const SendingReport none = CheckSending({}, "CQ");
  EXPECT_FALSE(none.keyed);
  EXPECT_EQ(none.score, 0);
}

// A text and a keying too long to align within the memory allowed are
// judged as read, and say so; edges all at one time give finite figures.
TEST(SendingCheck, WhatCannotBeAlignedIsJudgedAsRead) {
  const std::string text(10000, 'E');
  const SendingReport r = CheckSending(Key(text, Fist{}), text);
  EXPECT_TRUE(r.tooLongToAlign);
  EXPECT_FALSE(r.asked);
  EXPECT_EQ(r.readText.size(), 10000u);
  EXPECT_GE(r.score, 95);
  const SendingReport flat = CheckSending({{0, true}, {0, false}, {0, true}, {0, false}}, "EE");
  EXPECT_TRUE(std::isfinite(flat.wpm));
  EXPECT_GE(flat.score, 0);
  EXPECT_LE(flat.score, 100);
}

TEST(SendingCheck, TheDotLengthFollowsASenderWhoSpeedsUp) {
  // From 60 ms to 40 ms a dot over ten words: still read right.
  std::vector<TimedEdge> all;
  double t = 0;
  for (int w = 0; w < 10; ++w) {
    Fist f;
    f.dotMs = 60 - 2 * w;
    for (TimedEdge e : Key("PARIS ", f)) all.push_back({e.ms + t, e.down});
    t = all.back().ms + 7 * f.dotMs;
  }
  EXPECT_EQ(CheckSending(all, "").readText, "PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS");
}

struct EdgeFileCase {
  const char* name;
  const char* text;
  int edges;
  int badLine;
  EdgeFileRead::Fault fault;
};

void PrintTo(const EdgeFileCase& c, std::ostream* os) { *os << c.name; }

class EdgeFileTest : public ::testing::TestWithParam<EdgeFileCase> {};

TEST_P(EdgeFileTest, ReadsEdgesOrNamesTheLineThatIsNot) {
  const EdgeFileCase& c = GetParam();
  const EdgeFileRead r = ParseKeyEdges(c.text);
  EXPECT_EQ(static_cast<int>(r.edges.size()), c.edges);
  EXPECT_EQ(r.badLine, c.badLine);
  EXPECT_EQ(r.fault, c.fault);
}

using F = EdgeFileRead::Fault;
INSTANTIATE_TEST_SUITE_P(
    Files, EdgeFileTest,
    ::testing::Values(EdgeFileCase{"Plain", "0 1\n60 0\n120 1\n300 0\n", 4, 0, F::kNone},
                      EdgeFileCase{"CommentsBlanksCrLfFractions", "# a session\r\n\r\n0 1\r\n 60.5\t0 \r\n", 2, 0, F::kNone},
                      EdgeFileCase{"StartsWithKeyUp", "0 0\n10 1\n70 0\n", 2, 0, F::kNone},
                      EdgeFileCase{"NotAnEdge", "0 1\n60 2\n", 1, 2, F::kNotAnEdge},
                      EdgeFileCase{"NoState", "0 1\n60\n", 1, 2, F::kNotAnEdge},
                      EdgeFileCase{"NegativeTime", "-5 1\n", 0, 1, F::kNotAnEdge},
                      EdgeFileCase{"TimeBeyondASession", "0 1\n60 0\n44444444444444444444444444444444444444444 1\n", 2, 3, F::kNotAnEdge},
                      EdgeFileCase{"Words", "zero one\n", 0, 1, F::kNotAnEdge},
                      EdgeFileCase{"NotANumber", "nan 1\n", 0, 1, F::kNotAnEdge},
                      EdgeFileCase{"TimeGoesBack", "0 1\n60 0\n50 1\n", 2, 3, F::kTimeGoesBack},
                      EdgeFileCase{"DownAfterDown", "0 1\n60 1\n", 1, 2, F::kNotAlternating},
                      EdgeFileCase{"Empty", "", 0, 0, F::kNone}),
    [](const ::testing::TestParamInfo<EdgeFileCase>& i) { return std::string(i.param.name); });

TEST(EdgeFile, WhatIsWrittenReadsBack) {
  const std::vector<TimedEdge> e = {{1000, true}, {1060, false}, {1120, true}, {1300, false}};
  const std::string text = FormatKeyEdges(e, "CQ");
  EXPECT_EQ(text, "# CQ\n0 1\n60 0\n120 1\n300 0\n");
  const EdgeFileRead r = ParseKeyEdges(text);
  ASSERT_EQ(r.edges.size(), 4u);
  EXPECT_EQ(r.edges[3].ms, 300);
  EXPECT_FALSE(r.edges[3].down);
}

}  // namespace
