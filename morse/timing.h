// SPDX-License-Identifier: GPL-3.0-or-later
// How long the silences of Morse last.  The one rule the live sender and
// the render mode both key by: the program's own timing (one dot after
// each element, three more after a character, five for a space) or the
// standard one (three dots between characters, seven between words,
// stretched to a slower effective speed by the Farnsworth spread of the
// ARRL formula), each followed by the extra spacing after every byte.
#pragma once
#include <cstdint>

struct MorseTiming {
  int dotMs = 104;           // a dot; a dash is three, each followed by one dot of silence
  int characterGapMs = 312;  // after the silence that follows a character's last element
  int wordGapMs = 520;       // a space
  int spacingMs = 0;         // after every byte
};

// Speeds the timing may be asked for in words per minute.
inline constexpr int kMinWpm = 2;
inline constexpr int kMaxWpm = 48;

// 3 d between characters and 5 d for a space on top of the element's own
// silence, spacing d after every byte: the waits of the sender as the
// program has always made them.
MorseTiming ProgramTiming(int dotMs, int spacing);

// 3 d between characters and 7 d between words; with an effective speed
// below the character speed (0: none), the time a word PARIS and its space
// takes at that speed, less its 31 dot lengths of elements, is spread over
// the word's gaps, 3/19 to each gap between characters and 7/19 to the
// word gap.  Spacing d after every byte on top.
MorseTiming StandardTiming(int dotMs, int spacing, int effectiveWpm);

// The timing of the settings and learning options in force.
MorseTiming CurrentTiming();

// A word PARIS and its space keyed with the timing, in ms.
std::int64_t ParisMs(const MorseTiming& t);

// Character speed: PARIS (50 dot lengths) at the dot length, in wpm.
double CharacterWpmOf(int dotMs);
// Effective speed: PARIS and its space as keyed, in wpm.
double EffectiveWpmOf(const MorseTiming& t);

// The speed in cpm whose dot length comes nearest to a character speed in
// wpm (within the 10..250 cpm the commands allow).
std::int16_t CpmForWpm(int wpm);

// The spacing (0..30) whose program timing comes nearest to an effective
// speed at a dot length.
std::int16_t SpacingForEffectiveWpm(int dotMs, int effectiveWpm);
