// SPDX-License-Identifier: GPL-3.0-or-later
// The character-set menu (F3): five fixed sets, the editor, a set typed in
// full, and the first N characters of the lesson order.
#pragma once
#include <string_view>

// The fixed sets, by the menu key that selects them.  Bytes are code page
// 437: E6h, ECh, E0h, 86h, 83h, A4h and 91h are the glyphs of mu, infinity,
// alpha, a-ring, a-circumflex, n-tilde and ae.
inline constexpr std::string_view StandardSet = "abcdefghijklmnopqrstuvwxyz1234567890?!/=";
inline constexpr std::string_view ExtendedSet =
    "abcdefghijklmnopqrstuvwxyz1234567890?!/="
    "%|@$&.:;-\"()"
    "\xE6"
    "#"
    "\xEC\xE0\x86\x83\xA4\x91"
    "'";
inline constexpr std::string_view AlphanumericSet = "abcdefghijklmnopqrstuvwxyz1234567890";
inline constexpr std::string_view DigitSet = "1234567890";
inline constexpr std::string_view LetterSet = "abcdefghijklmnopqrstuvwxyz";
// The standard characters in the order a learner takes them up.
inline constexpr std::string_view LessonOrder = "abstgjnokqfmzixdrhewlypvcu8219376450?!=/";

static_assert(StandardSet.size() == 40 && ExtendedSet.size() == 61 &&
              AlphanumericSet.size() == 36 && DigitSet.size() == 10 && LetterSet.size() == 26 &&
              LessonOrder.size() == 40);

// A character set holds at most this many bytes.
inline constexpr std::size_t kMaxCharacterSet = 255;

// F3 at the prompt.  The key or click that closed the menu stays in
// PendingCommand, so F10 or Alt-X there end the program once it returns.
void CharacterSetMenu();

// F2 in the menu: characters to add, then characters to remove.
void EditCharacterSet();

// F9 in the menu: the set becomes the first N characters of LessonOrder.
void ChooseLesson();
