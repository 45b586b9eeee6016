// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the render mode's calls, words and QSOs: drawn as the
// runs of Alt-B, Alt-W and Alt-Q draw them, within the characters of the
// set, as the answer key and what is sent.
#pragma once
#include <string>
#include <string_view>

enum class CopyMaterial { kCalls, kWords, kQso };

// n calls (a line of them, each followed by a space), n words, or n QSOs
// (one over a line); "" when the set gives none.  Draws from the
// program's one generator.
std::string DrawMaterial(CopyMaterial m, std::string_view set, int n);
