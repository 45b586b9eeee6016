// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the links for logging programs, shown in the command pane at
// start-up.  A catalogue may carry them in their place among the blocks of
// texts (core/text_blocks.h), in the same line format,
// and whatever it does not carry is shown in the built-in English.
#pragma once
#include <initializer_list>
#include <string>

#include "core/text_blocks.h"

enum class HostLinkText : int {
  kWinkeyerOn = text_block::kHostLink,
  kWinkeyerFailed,
  kServerOn,
  kServerFailed,
  kValueNotUnderstood,
  kEnd
};

inline constexpr int kFirstHostLinkText = static_cast<int>(HostLinkText::kWinkeyerOn);
inline constexpr int kHostLinkTextCount = static_cast<int>(HostLinkText::kEnd) - kFirstHostLinkText;
static_assert(kHostLinkTextCount == text_block::kHostLinkCount);

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(HostLinkText t);

// The text from the catalogue, or its built-in English, with %1.. replaced.
std::string Text(HostLinkText t, std::initializer_list<std::string> values = {});

// The lines for the command pane on how the links came up ("" for none).
std::string HostLinkLines();
