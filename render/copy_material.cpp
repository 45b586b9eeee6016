// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/copy_material.h"

#include "training/callsigns.h"
#include "training/qso_text.h"
#include "training/word_list.h"

std::string DrawMaterial(CopyMaterial m, std::string_view set, int n) {
  std::string out;
  switch (m) {
    case CopyMaterial::kCalls:
      for (int k = 0; k < n; ++k) {
        const std::string call = DrawCallsignWithin(set);
        // One empty call gives up the whole draw, so the caller gets either n calls or nothing.
        if (call.empty()) return {};
        out += call + " ";
      }
      break;
    case CopyMaterial::kWords: out = DrawWords(WordsWithin(LoadWords(), set), n); break;
    case CopyMaterial::kQso:
      for (int k = 0; k < n; ++k) out += DrawQsoWithin(set);
      // QSOs that came out as blanks and line ends alone count as nothing, so the caller's test
      // for an empty text catches them.
      if (out.find_first_not_of(" \n") == std::string::npos) out.clear();
      break;
  }
  return out;
}
