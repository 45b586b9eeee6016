// SPDX-License-Identifier: GPL-3.0-or-later
// One pass over a text read from a descriptor in pieces: decoded, keyed
// and, when asked, rendered as it comes, so that what is held stays the
// same however long the text is.  A first pass without rendering finds a
// file's faults and its length before anything is written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/morse_audio.h"
#include "render/text_input.h"

struct TextPass {
  TextReading reading;      // the fault, if any, and the characters skipped
  std::int64_t totalMs = 0;  // the keying's length of all that was read
  bool readFailed = false;
  int readErrno = 0;
  bool stopped = false;      // the sink said stop
};

// The size of the pieces read.
inline constexpr std::size_t kTextPieceBytes = 16384;

// Reads fd to its end (or to a fault of the text or of the reading).  With
// a rendering, the tones go to it (and its samples to sink) piece by piece,
// until the first character without a code when `strict`: the reading then
// goes on to count them all, but nothing more is rendered.  The rendering
// is not ended: that is the caller's, once it knows the pass went well.
void PassOverText(int fd, TextEncoding encoding, const MorseTiming& timing, bool strict, MorseRendering* rendering,
                  const SampleSink* sink, TextPass& pass);

// Whether the pass sent anything (a text of blanks and skipped characters
// sends nothing).
inline bool PassSentAny(const TextPass& pass) { return pass.reading.sentAny; }
