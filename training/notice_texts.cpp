// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/notice_texts.h"

#include <iterator>

#include "core/catalogue.h"

namespace {

// Supplies the notices, from the catalogue or from this English table. The table must keep the
// order of NoticeText, since a text is found by its distance from kFirstNoticeText.
constexpr const char* kEnglish[] = {
    "Run not logged: its file is a symlink.",
    "Run not logged: another user's file.",
    "Run not logged: its file has hard links.",
    "History in use: waiting %1 s (Esc: skip).",
    "History in use by another program: this check was not recorded.",
    "%1 (%2) refused its line settings: %3.",
    "%1 (%2) refused to set DTR and RTS: %3.",
};

// Catches a missing or extra text, but not two in the wrong order.
static_assert(std::size(kEnglish) == static_cast<std::size_t>(kNoticeTextCount));

}  // namespace

const char* EnglishText(NoticeText t) {
  // Values outside the table, kEnd among them, give "".
  int i = static_cast<int>(t) - kFirstNoticeText;
  return i >= 0 && i < kNoticeTextCount ? kEnglish[i] : "";
}

std::string Text(NoticeText t, std::initializer_list<std::string> values) {
  return CatalogueText(static_cast<int>(t), EnglishText(t), values);
}
