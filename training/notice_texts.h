// SPDX-License-Identifier: GPL-3.0-or-later
// The notices of files and ports that another program holds, or that are
// not what the program may write to: the run log put in the way, the
// history another program has locked, a serial port that refuses its
// settings.  A catalogue may carry them in their place among the blocks of
// texts (core/text_blocks.h), in this order; whatever it does not carry is shown in the built-in English.
// "%1" to "%9" stand for the values filled in.
#pragma once
#include <initializer_list>
#include <string>

#include "core/text_blocks.h"

inline constexpr int kFirstNoticeText = text_block::kNotices;

enum class NoticeText : int {
  kRunLogIsLink = kFirstNoticeText,
  kRunLogNotOwn,
  kRunLogHasOtherNames,
  kHistoryWaiting,
  kHistoryInUse,
  kPortSettingsRefused,
  kPortLinesRefused,
  kEnd
};

inline constexpr int kNoticeTextCount = static_cast<int>(NoticeText::kEnd) - kFirstNoticeText;
static_assert(kNoticeTextCount == text_block::kNoticesCount);

// The text from the catalogue, or its built-in English, with %1.. replaced.
std::string Text(NoticeText t, std::initializer_list<std::string> values = {});

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(NoticeText t);
