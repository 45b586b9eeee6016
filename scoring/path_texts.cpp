// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/path_texts.h"

#include <iterator>

#include "core/catalogue.h"
#include "scoring/texts.h"

namespace {

// Holds the built-in English of these texts and fills in their values. A text is found by its
// distance from the first PathText, so the lines must stand in the order of the enum: kHeldTooFew,
// three after the first, is the fourth line. The values are matched by position, so a caller's
// list and the %1, %2... of its line must agree.
constexpr const char* kEnglish[] = {
    "%1 of %2 right, %6 extra: %3 % (%4 wrong, %5 missed).",
    "Lesson %1 goes on only after a run of random groups from its set (F6).",
    "Lesson %1 goes on at 90 % or more; this copy has %2 %.",
    "Lesson %1 goes on once its new %2 has come %3 times; so far %4.",
    "Lesson %1 holds: its new %2 was copied %3 of %4 times (%5 %); 90 % goes on.",
    "Alt-U takes up %1.",
    "Nothing to take up yet: no lesson taken or checked.",
    "T: take up %1.  Any other key: back.",
    "  PgDn: the learner's keys (Alt-C, Alt-P, Alt-O, Alt-U), prompts and the rest.",
    "  ZELTRAN  The learner's keys, prompts and the rest          PgUp: first page",
    "  LEARNING",
    "  Alt-C     check your copy of the last run, replay or group file played",
    "  Alt-P     progress per character and per day; T takes up a lesson again",
    "  Alt-O     learning options: how groups are drawn, run length, weak ones",
    "  Alt-U     take up where you were: the lesson last taken or checked",
    "            In the check: N takes the next lesson, PgDn/PgUp turn pages",
    "  AT A PROMPT",
    "  Esc       leave the prompt: nothing is changed",
    "  Left/Right Home/End Delete Backspace   move and edit within the line",
    "  ANY TIME",
    "  Ctrl-C    end at once         Ctrl-Z    suspend; fg brings it back",
    "  Ctrl-F6   poll the hand key once (the prompt polls it all the time)",
    "  PgUp: first page.  Any other key or a click: back.",
    "No group files yet: Alt-S or Alt-F6 makes one.",
    "  COPYING AND SENDING",
    "  Alt-B     callsigns, faster when right   Alt-W  words   Alt-Q  a QSO",
    "  Alt-G     the sending coach: key a text, see what was read and a score",
};

// Stops the build when a line is missing or extra; two lines that have changed places still pass,
// so their order needs checking by eye.
static_assert(std::size(kEnglish) == static_cast<std::size_t>(kPathTextCount));

}  // namespace

// A value outside the block, kEnd included, gives an empty text instead of reading past the table.
const char* EnglishText(PathText t) {
  int i = static_cast<int>(t) - kFirstPathText;
  return i >= 0 && i < kPathTextCount ? kEnglish[i] : "";
}

// The catalogue is asked by the full enum value, not by the index into the table above.
std::string Text(PathText t, std::initializer_list<std::string> values) {
  return CatalogueText(static_cast<int>(t), EnglishText(t), values);
}
