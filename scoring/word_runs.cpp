// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/word_runs.h"

#include <string>

#include "core/learning_options.h"
#include "core/settings.h"
#include "platform/console.h"
#include "scoring/check_copy.h"
#include "scoring/copy_texts.h"
#include "screen/screen.h"
#include "training/material_run.h"
#include "training/qso_text.h"
#include "training/word_list.h"

namespace {

// Sends a hidden run of words or a QSO drawn for the character set in force, then goes on to the
// check of the copy. WordRun and QsoRun only draw the text; RunAndCheck sends it, and Say reports
// in the command pane when there is nothing to check.
void Say(const std::string& text) {
  EnterCommandPane();
  plat::WriteLn();
  plat::Write(text);
  plat::WriteLn();
}

// A draw of nothing but spaces and line ends counts as empty, so no run starts.
void RunAndCheck(const std::string& text, const std::string& material) {
  if (text.find_first_not_of(" \n") == std::string::npos) {
    Say(Text(CopyText::kNoWordsInSet));
    return;
  }
  if (HiddenTextRun(text, material)) CheckCopy();
  else Say(Text(CopyText::kRunStopped));
}

}  // namespace

void WordRun() {
  const std::vector<std::string> words = WordsWithin(LoadWords(), Settings.characterSet);
  // A run length of 20 groups draws 20 words; 0, no limit, falls back to kWordsPerRun.
  const int n = LearningOptions.runGroups > 0 ? LearningOptions.runGroups : kWordsPerRun;
  RunAndCheck(DrawWords(words, n), "words");
}

void QsoRun() { RunAndCheck(DrawQsoWithin(Settings.characterSet), "qso"); }
