// SPDX-License-Identifier: GPL-3.0-or-later
// Writes broken at words: a window's lines end at a space, never inside a
// word that fits a line, and a longer word is broken where it must be.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/sim/sim.h"

namespace sim = plat::sim;

namespace {

struct Wrapped {
  const char* name;
  const char* text;
  std::vector<std::string> rows;  // of a window 12 columns wide, blanks at the end taken off
  int cursorX;                    // where the cursor stays
};

void PrintTo(const Wrapped& c, std::ostream* os) { *os << c.name; }

class WriteWrapped : public ::testing::TestWithParam<Wrapped> {};

TEST_P(WriteWrapped, BreaksAtWords) {
  const Wrapped& c = GetParam();
  sim::Reset();
  plat::Window(3, 2, 14, 8);  // 12 columns: lines of at most 11
  plat::ClrScr();
  plat::WriteWrapped(c.text);
  std::vector<std::string> rows;
  for (int r = 2; r <= 8; ++r) {
    std::string row = sim::ScreenRow(r).substr(2, 12);
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) rows.push_back(row);
  }
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(plat::WhereX(), c.cursorX);
}

INSTANTIATE_TEST_SUITE_P(
    , WriteWrapped,
    ::testing::Values(Wrapped{"FitsOneLine", "two words", {"two words"}, 10},
                      Wrapped{"FillsALineToOneShortOfTheEdge", "abcde fghij", {"abcde fghij"}, 12},
                      // A line of all 12 would move the cursor on by itself.
                      Wrapped{"NeverFillsTheWholeLine", "abcdef ghijk", {"abcdef", "ghijk"}, 6},
                      Wrapped{"BreaksBeforeTheWordThatDoesNotFit", "one two three four", {"one two", "three four"}, 11},
                      Wrapped{"ALongWordIsBrokenWhereItMust", "ab cdefghijklmnopq r",
                              {"ab", "cdefghijklm", "nopq r"}, 7},
                      Wrapped{"RunsOfSpacesAreOne", "a   b    c", {"a b c"}, 6}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
