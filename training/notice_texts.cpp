// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/notice_texts.h"

#include <iterator>

#include "core/catalogue.h"

namespace {

constexpr const char* kEnglish[] = {
    "Run not logged: its file is a symlink.",
    "Run not logged: another user's file.",
    "Run not logged: its file has hard links.",
    "History in use: waiting %1 s (Esc: skip).",
    "History in use by another program: this check was not recorded.",
    "%1 (%2) refused its line settings: %3.",
    "%1 (%2) refused to set DTR and RTS: %3.",
};

static_assert(std::size(kEnglish) == static_cast<std::size_t>(kNoticeTextCount));

}  // namespace

const char* EnglishText(NoticeText t) {
  int i = static_cast<int>(t) - kFirstNoticeText;
  return i >= 0 && i < kNoticeTextCount ? kEnglish[i] : "";
}

std::string Text(NoticeText t, std::initializer_list<std::string> values) {
  const std::string* fromCatalogue = ExtraMessage(static_cast<int>(t));
  std::string pattern = fromCatalogue != nullptr ? *fromCatalogue : EnglishText(t);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && next >= '1' && next <= '9') {
      auto k = static_cast<std::size_t>(next - '1');
      if (k < values.size()) out += *(values.begin() + k);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}
