// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue that ships with the program: complete, and laid out for the
// screen it is shown on.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/catalogue.h"
#include "app/host_link_texts.h"
#include "scoring/path_texts.h"
#include "scoring/copy_texts.h"
#include "core/sound_report_texts.h"
#include "scoring/texts.h"
#include "training/notice_texts.h"

namespace {

std::string Shipped() {
  std::ifstream f(std::string(ZELTRAN_SOURCE_DIR) + "/data/ZELTRAN.ZLT", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(ShippedCatalogue, LoadsWholeWithCrLfLineEnds) {
  std::string file = Shipped();
  ASSERT_EQ(ParseCatalogue(file).error, 0);
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n') {
      EXPECT_TRUE(i > 0 && file[i - 1] == '\r') << "bare LF at byte " << i;
    }
  }
}

TEST(ShippedCatalogue, StatusLinesFitThePaneWithTheWidestValues) {
  ASSERT_EQ(ParseCatalogue(Shipped()).error, 0);
  // The status pane is 25 columns; a full line would wrap before its line
  // break and push the next value off the row the click map expects.
  const std::pair<int, int> lines[] = {{3, 7}, {4, 8}, {5, 9}, {6, 10}};
  for (auto [before, after] : lines)
    EXPECT_LE(Message(before).size() + 5 + Message(after).size(), 24u) << "message " << before;
}

TEST(ShippedCatalogue, HelpAndMenuLinesFitOneRow) {
  ASSERT_EQ(ParseCatalogue(Shipped()).error, 0);
  for (int n = 11; n <= 41; ++n) EXPECT_LE(Message(n).size(), 79u) << "message " << n;
}

// The learner's texts ship in the catalogue for translators, word for word
// as the program's built-in English, each on one screen row.
TEST(ShippedCatalogue, CarriesTheLearnersTextsAsBuiltIn) {
  ASSERT_EQ(ParseCatalogue(Shipped()).error, 0);
  for (int n = kFirstLearnText; n < kFirstLearnText + kLearnTextCount; ++n) {
    const std::string* text = ExtraMessage(n);
    ASSERT_NE(text, nullptr) << "message " << n;
    EXPECT_EQ(*text, EnglishText(static_cast<LearnText>(n))) << "message " << n;
    EXPECT_LE(text->size(), 78u) << "message " << n;
  }
}

// The notices of files and ports in use or refused ship the same way; the
// run log's go to the 42 columns of the command pane.
TEST(ShippedCatalogue, CarriesTheNoticesAsBuiltIn) {
  ASSERT_EQ(ParseCatalogue(Shipped()).error, 0);
  for (int n = kFirstNoticeText; n < kFirstNoticeText + kNoticeTextCount; ++n) {
    const std::string* text = ExtraMessage(n);
    ASSERT_NE(text, nullptr) << "message " << n;
    EXPECT_EQ(*text, EnglishText(static_cast<NoticeText>(n))) << "message " << n;
  }
  for (NoticeText t : {NoticeText::kRunLogIsLink, NoticeText::kRunLogNotOwn, NoticeText::kRunLogHasOtherNames})
    EXPECT_LE(Text(t).size(), 41u) << static_cast<int>(t);
  EXPECT_LE(Text(NoticeText::kHistoryWaiting, {"10"}).size(), 41u);
  EXPECT_LE(Text(NoticeText::kHistoryInUse).size(), 78u);
}

// The texts of the learner's path follow the render mode's, word for word
// as built in; the help's second page keeps every row within 79 columns.
TEST(ShippedCatalogue, CarriesTheLearnersPathTextsAsBuiltIn) {
  ASSERT_EQ(ParseCatalogue(Shipped()).error, 0);
  for (int n = kFirstPathText; n < kFirstPathText + kPathTextCount; ++n) {
    const std::string* text = ExtraMessage(n);
    ASSERT_NE(text, nullptr) << "message " << n;
    EXPECT_EQ(*text, EnglishText(static_cast<PathText>(n))) << "message " << n;
    EXPECT_LE(text->size(), 79u) << "message " << n;
  }
}

// So are the texts of the links for logging programs, after the render
// mode's.
TEST(ShippedCatalogue, CarriesTheHostLinkTextsAsBuiltIn) {
  ASSERT_EQ(ParseCatalogue(Shipped()).error, 0);
  for (int n = kFirstHostLinkText; n < kFirstHostLinkText + kHostLinkTextCount; ++n) {
    const std::string* text = ExtraMessage(n);
    ASSERT_NE(text, nullptr) << "message " << n;
    EXPECT_EQ(*text, EnglishText(static_cast<HostLinkText>(n))) << "message " << n;
    EXPECT_LE(text->size(), 78u) << "message " << n;
  }
}

// The texts of the callsign, word and QSO runs likewise, after the block
// before them.
TEST(ShippedCatalogue, CarriesTheCopyingTextsAsBuiltIn) {
  ASSERT_EQ(ParseCatalogue(Shipped()).error, 0);
  for (int n = kFirstCopyText; n < kFirstCopyText + kCopyTextCount; ++n) {
    const std::string* text = ExtraMessage(n);
    ASSERT_NE(text, nullptr) << "message " << n;
    EXPECT_EQ(*text, EnglishText(static_cast<CopyText>(n))) << "message " << n;
    EXPECT_LE(text->size(), 78u) << "message " << n;
  }
  ParseCatalogue("");
}

// So do the words for what became of the sound output.
TEST(ShippedCatalogue, CarriesTheSoundReportsAsBuiltIn) {
  ASSERT_EQ(ParseCatalogue(Shipped()).error, 0);
  for (int n = kFirstSoundReportText; n < kFirstSoundReportText + kSoundReportTextCount; ++n) {
    const std::string* text = ExtraMessage(n);
    ASSERT_NE(text, nullptr) << "message " << n;
    EXPECT_EQ(*text, EnglishText(static_cast<SoundReportText>(n))) << "message " << n;
  }
}

}  // namespace
