// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/callsigns.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "platform/random.h"
#include "training/charset_menu.h"

namespace {

constexpr int kDraws = 10000;

// The ITU shape written out independently of the generator: prefix of one
// or two letters or a digit and a letter, the call-area digit, one to
// three letters, an optional portable, mobile, maritime or QRP ending.
const std::regex kCallPattern("^([A-Z]{1,2}|[0-9][A-Z])[0-9][A-Z]{1,3}(/P|/M|/MM|/QRP)?$");

TEST(Callsigns, EveryDrawnCallHasTheItuShape) {
  plat::SeedRandom(23);
  for (int k = 0; k < kDraws; ++k) {
    const std::string call = DrawCallsign();
    ASSERT_TRUE(std::regex_match(call, kCallPattern)) << call;
    ASSERT_TRUE(IsCallsignShape(call)) << call;
  }
}

// Over 10 000 seeded draws each prefix comes up within a point of its
// share, and so do the suffix lengths and the endings.
TEST(Callsigns, SharesFollowTheTable) {
  plat::SeedRandom(2027);
  std::map<std::string, int> byPrefix;
  std::map<std::size_t, int> bySuffix;
  std::map<std::string, int> byEnding;
  for (int k = 0; k < kDraws; ++k) {
    const std::string call = DrawCallsign();
    ++byPrefix[std::string(PrefixOf(call))];
    const std::size_t slash = call.find('/');
    const std::string body = call.substr(0, slash);
    ++byEnding[slash == std::string::npos ? "" : call.substr(slash)];
    ++bySuffix[body.size() - PrefixOf(call).size() - 1];
  }
  EXPECT_EQ(byPrefix.count(""), 0u) << "calls with a prefix off the table";
  auto percent = [](int n) { return 100.0 * n / kDraws; };
  for (const PrefixShare& p : CallsignPrefixes())
    EXPECT_NEAR(percent(byPrefix[p.prefix]), p.perMille / 10.0, 1.0) << "prefix " << p.prefix;
  EXPECT_NEAR(percent(bySuffix[1]), kSuffixOneLetter / 10.0, 1.0);
  EXPECT_NEAR(percent(bySuffix[2]), kSuffixTwoLetters / 10.0, 1.5);
  EXPECT_NEAR(percent(bySuffix[3]), 100 - (kSuffixOneLetter + kSuffixTwoLetters) / 10.0, 1.5);
  EXPECT_NEAR(percent(byEnding["/P"]), kEndingPortable / 10.0, 1.0);
  EXPECT_NEAR(percent(byEnding["/M"]), kEndingMobile / 10.0, 1.0);
  EXPECT_NEAR(percent(byEnding["/MM"]), kEndingMaritime / 10.0, 0.5);
  EXPECT_NEAR(percent(byEnding["/QRP"]), kEndingQrp / 10.0, 0.5);
  int total = 0;
  for (const PrefixShare& p : CallsignPrefixes()) total += p.perMille;
  EXPECT_EQ(total, 1000);
}

struct ShapeCase {
  const char* name;
  const char* call;
  bool callsign;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class CallsignShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(CallsignShape, IsToldFromOtherText) {
  EXPECT_EQ(IsCallsignShape(GetParam().call), GetParam().callsign) << GetParam().call;
  EXPECT_EQ(std::regex_match(GetParam().call, kCallPattern), GetParam().callsign) << GetParam().call;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CallsignShape,
    testing::Values(ShapeCase{"OneLetterPrefix", "K1ABC", true}, ShapeCase{"TwoLetterPrefix", "DL3XY", true},
                    ShapeCase{"DigitFirstPrefix", "9A2B", true}, ShapeCase{"Portable", "G4XYZ/P", true},
                    ShapeCase{"Maritime", "W7QQ/MM", true}, ShapeCase{"Qrp", "OK1RR/QRP", true},
                    ShapeCase{"NoDigit", "DLXYZ", false}, ShapeCase{"NoSuffix", "DL3", false},
                    ShapeCase{"SuffixTooLong", "K1ABCD", false}, ShapeCase{"ThreeLetterPrefix", "ABC1D", false},
                    ShapeCase{"UnknownEnding", "K1ABC/X", false}, ShapeCase{"Lowercase", "k1abc", false},
                    ShapeCase{"Empty", "", false}, ShapeCase{"DigitInSuffix", "K1A2", false}),
    [](const testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

struct WithinCase {
  const char* name;
  int lesson;  // the first N characters of the lesson order
  bool some;   // calls can be made of them
};

void PrintTo(const WithinCase& c, std::ostream* os) { *os << c.name; }

class CallsignsWithin : public testing::TestWithParam<WithinCase> {};

// A lesson's calls use only its characters; a lesson without digits has
// none, and says so with an empty call rather than waiting for ever.
TEST_P(CallsignsWithin, UseOnlyTheLessonsCharacters) {
  const std::string set(LessonOrder.substr(0, static_cast<std::size_t>(GetParam().lesson)));
  plat::SeedRandom(7);
  for (int k = 0; k < 200; ++k) {
    const std::string call = DrawCallsignWithin(set);
    if (!GetParam().some) {
      ASSERT_EQ(call, "");
      return;
    }
    ASSERT_TRUE(IsCallsignShape(call)) << call;
    for (char c : call) {
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      ASSERT_NE(set.find(lower), std::string::npos) << call << " in lesson " << GetParam().lesson;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lessons, CallsignsWithin,
                         testing::Values(WithinCase{"LettersOnly", 26, false}, WithinCase{"FirstDigit", 27, true},
                                         WithinCase{"AllDigits", 36, true}, WithinCase{"WithSlash", 40, true}),
                         [](const testing::TestParamInfo<WithinCase>& i) { return std::string(i.param.name); });

// A few characters still make calls, every time, when they spell a prefix
// and hold a digit and a letter; otherwise there are none.
TEST(Callsigns, AFewCharactersMakeCallsOfThemOnly) {
  plat::SeedRandom(9);
  for (int k = 0; k < 500; ++k) {
    const std::string call = DrawCallsignWithin("ak1");
    ASSERT_TRUE(std::regex_match(call, kCallPattern)) << call;
    EXPECT_EQ(call.find_first_not_of("AK1"), std::string::npos) << call;
  }
  EXPECT_EQ(DrawCallsignWithin("xyz123"), "") << "no prefix of the table";
  EXPECT_TRUE(std::regex_match(DrawCallsignWithin("k1"), std::regex("^K1K{1,3}$")));
}

}  // namespace
