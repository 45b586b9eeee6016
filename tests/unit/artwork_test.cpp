// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "screen/artwork.h"

namespace {

struct Picture {
  const char* name;
  std::span<const char* const> rows;
  std::string_view alphabet;  // every byte a row may hold
};

const Picture kPictures[] = {
    {"logo", kLogoLetters, std::string_view(" \xDB\xDF")},
    {"farewell", kFarewell, std::string_view(" \xB1\xDB\xDC\xDF")},
};

std::size_t ExpectedLength(const Picture& p, std::size_t row) {
  // The farewell's last row stops one short of the right edge.
  return (p.rows.data() == kFarewell && row == 11) ? 79 : 80;
}

// Each row fills exactly one screen row, or the next one would start in the
// wrong place; a literal that swallowed a character after a \x escape, or an
// embedded zero byte, shows up here as a wrong length.
TEST(Artwork, EveryRowHasTheWidthOfOneScreenRow) {
  for (const Picture& p : kPictures) {
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
      ASSERT_NE(p.rows[r], nullptr) << p.name << " row " << r + 1;
      EXPECT_EQ(std::strlen(p.rows[r]), ExpectedLength(p, r)) << p.name << " row " << r + 1;
    }
  }
  EXPECT_EQ(std::size(kLogoLetters), 6u);
  EXPECT_EQ(std::size(kFarewell), 12u);
}

TEST(Artwork, RowsUseOnlyTheirBlockGraphics) {
  for (const Picture& p : kPictures) {
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
      std::string_view row(p.rows[r]);
      std::size_t bad = row.find_first_not_of(p.alphabet);
      EXPECT_EQ(bad, std::string_view::npos)
          << p.name << " row " << r + 1 << " column " << bad + 1 << " holds byte "
          << static_cast<int>(static_cast<unsigned char>(row[bad < row.size() ? bad : 0]));
    }
  }
}

// Every row carries part of the lettering, the glyphs sit in the middle of
// the screen (left and right margins within two columns of each other over
// each line of lettering), and every glyph byte of the alphabet is used.
TEST(Artwork, LetteringIsDrawnAndCentred) {
  struct Band {
    const Picture* picture;
    std::size_t first, count;
  };
  const Band bands[] = {{&kPictures[0], 0, 6}, {&kPictures[1], 0, 6}, {&kPictures[1], 6, 6}};
  for (const Band& b : bands) {
    std::size_t left = 80, right = 80;
    for (std::size_t r = b.first; r < b.first + b.count; ++r) {
      std::string_view row(b.picture->rows[r]);
      std::size_t first = row.find_first_not_of(' ');
      ASSERT_NE(first, std::string_view::npos) << b.picture->name << " row " << r + 1 << " is blank";
      left = std::min(left, first);
      right = std::min(right, 80 - 1 - row.find_last_not_of(' '));
    }
    EXPECT_LE(left > right ? left - right : right - left, 2u)
        << b.picture->name << " rows " << b.first + 1 << "-" << b.first + b.count
        << ": margins " << left << " and " << right;
  }
  for (const Picture& p : kPictures) {
    for (char glyph : p.alphabet.substr(1)) {
      bool used = false;
      for (const char* row : p.rows) used = used || std::strchr(row, glyph) != nullptr;
      EXPECT_TRUE(used) << p.name << " never uses byte "
                        << static_cast<int>(static_cast<unsigned char>(glyph));
    }
  }
}

}  // namespace
