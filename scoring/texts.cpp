// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/texts.h"

#include "core/catalogue.h"

namespace {

// Holds the built-in English of the learner's screens and fetches a text from the catalogue with
// that English handed along. EnglishText finds a row by the text's number less kFirstLearnText,
// and Text passes the same number on to CatalogueText, so the rows, the LearnText names and the
// catalogue's messages share one order. A row put in the middle shifts the numbers of those after
// it, which is why a text no longer shown keeps its row.
constexpr const char* kEnglish[] = {
    "Your copy, line by line; an empty line ends it, Esc cancels:",
    "Nothing sent yet to check a copy",
    "against: F6, Alt-R or Alt-F7 first.",
    "No copy checked.",
    "Check of the copy",
    "%1 of %2 right: %3 % (%4 wrong, %5 missed).",
    "%1 cpm = %2 wpm, effective %3 wpm with spacing %4.",
    "No character was taken for another or missed.",
    "Most often wrong:",
    "%1 missed (%2)",
    "%1 copied as %2 (%3)",
    "Lesson %1 mastered: N takes up lesson %2, which adds %3.",
    "Added to %1.",
    "Not added to %1: %2.",
    "Two characters repeat one pattern under the rule: Alt-O then F1 draws freely.",
    "Sent above, copy below.",
    "PgDn/PgUp: page %1 of %2.",
    "N: next lesson.",
    "Any other key: back.",
    "Lesson %1: %2.",
    "Progress",
    "No checks yet: after a run (F6), press Alt-C and type what you copied.",
    "Lines not readable: %1.",
    "%1, checks: %2",
    "The current set over the last checks (%1), weakest first:",
    "Accuracy, one column a day (days: %1):",
    "Effective speed, the same days (highest %1 wpm):",
    "From %1 to %2.",
    "Last check %1 %2: %3, %4 %.",
    "lesson %1",
    "a set of %1 characters",
    "%1 at %2 cpm (%3 wpm), spacing %4",
    "T: take up that lesson, speed and spacing again.  Any other key: back.",
    "Any key: back.",
    "Taken up: %1.",
    "Learning options",
    "kept in %1",
    "F1  Group characters:",
    "drawn freely, each on its own (repeats come)",
    "drawn under the no-repeat rule",
    "F2  Groups per run:",
    "F3  Minutes per run:",
    "no limit",
    "%1, then the check of the copy",
    "F4  Weak characters:",
    "drawn more often, from the last checks",
    "drawn as often as the others",
    "Under the no-repeat rule no character follows itself, and from five on",
    "none equals either of the two before it; a set of one or two is drawn",
    "freely. Drawn freely, every character of a group is drawn on its own.",
    "A weak character is drawn up to five times as often as one always copied",
    "right; a character never checked yet three times as often.",
    "Groups per run (0: no limit): ",
    "Minutes per run (0: no limit): ",
    "Saved in %1.",
    "Not saved in %1: %2.",
    "F1-F4: change.  Esc or any other key: back.",
};

// Compares the number of rows only: a missing row stops the build, two rows swapped do not.
static_assert(std::size(kEnglish) == static_cast<std::size_t>(kLearnTextCount));

}  // namespace

// kCheckSummary is five after kCopyPrompt, so it gives row 5, "%1 of %2 right...". A number below
// the block or from kEnd on gives "".
const char* EnglishText(LearnText t) {
  int i = static_cast<int>(t) - kFirstLearnText;
  return i >= 0 && i < kLearnTextCount ? kEnglish[i] : "";
}

// The enum's value is itself the message number, so it goes to the catalogue as it is; only the
// English table needs the first number taken off.
std::string Text(LearnText t, std::initializer_list<std::string> values) {
  return CatalogueText(static_cast<int>(t), EnglishText(t), values);
}
