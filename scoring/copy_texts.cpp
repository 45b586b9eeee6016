// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/copy_texts.h"

#include <iterator>

#include "core/catalogue.h"

namespace {

constexpr const char* kEnglish[] = {
    "%1 of %2 words right (%3 %), %4 extra.",
    "Callsign run: %1 calls, faster after a right copy, slower after a miss.",
    "Type each call, Enter.  Enter alone: once more, half points.  Esc: end.",
    "Call %1 of %2   %3 cpm (%4 wpm)   score %5",
    "Call: ",
    "(once more)",
    "right: %1 points, next %2 cpm",
    "wrong: it was %1, next %2 cpm",
    "No callsign can be made of the characters of the set: a call needs a digit.",
    "No word of the word list is made of the characters of the set.",
    "Callsign run",
    "Score %1   %2 of %3 calls right   top speed %4 cpm (%5 wpm)",
    "Best score %1, top speed %2 cpm (%3 wpm) over %4 runs in %5",
    "sent       typed      cpm",
    "PgDn: the runs charted   Esc or any other key: back",
    "Callsign runs, per day (%1 days)",
    "Best score (up to %1)",
    "Top speed (up to %1 cpm)",
    "No callsign run is kept in %1 yet.",
    "PgUp: the calls of this run   Esc or any other key: back",
    "Run stopped: Alt-C checks what you copied of it.",
    "Give one of --groups, --calls, --words and --qso.",
    "Count out of range (1-32767):",
};

static_assert(std::size(kEnglish) == static_cast<std::size_t>(kCopyTextCount));

}  // namespace

const char* EnglishText(CopyText t) {
  int i = static_cast<int>(t) - kFirstCopyText;
  return i >= 0 && i < kCopyTextCount ? kEnglish[i] : "";
}

std::string Text(CopyText t, std::initializer_list<std::string> values) {
  return CatalogueText(static_cast<int>(t), EnglishText(t), values);
}
