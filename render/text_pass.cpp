// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/text_pass.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

// Bytes go from read through TakeText into send, KeyMore turns send into tones, and RenderTones
// takes them if a rendering is given. The reading and the keying live across the pieces, so a
// character or a gap cut between two reads still comes out whole. A fault of the text, a failed
// read or a stop while pieces are coming returns early and leaves totalMs as it was.
void PassOverText(int fd, TextEncoding encoding, const MorseTiming& timing, bool strict, MorseRendering* rendering,
                  const SampleSink* sink, TextPass& pass) {
  pass.reading = TextReading{};
  pass.reading.encoding = encoding;
  Keying keying;
  keying.timing = timing;
  std::vector<char> piece(kTextPieceBytes);
  std::string send;
  std::vector<KeyedTone> tones;
  bool renderingOn = rendering != nullptr;
  auto handOn = [&] {
    // Tested before this piece is rendered, so with strict the whole piece holding the first
    // skipped character stays silent; keying goes on for the length.
    if (strict && pass.reading.result.skippedCount > 0) renderingOn = false;
    tones.clear();
    KeyMore(keying, send, tones);
    send.clear();
    if (renderingOn && !RenderTones(*rendering, tones.data(), tones.size(), *sink)) {
      pass.stopped = true;
      renderingOn = false;
    }
  };
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0) {
      // A signal that interrupts the wait is no failure; the read is made again.
      if (errno == EINTR) continue;
      pass.readFailed = true;
      pass.readErrno = errno;
      return;
    }
    if (n == 0) break;
    TakeText(pass.reading, std::string_view(piece.data(), static_cast<std::size_t>(n)), send);
    if (pass.reading.result.error != PreparedText::kNone) return;
    handOn();
    if (pass.stopped) return;
  }
  EndText(pass.reading, send);
  if (pass.reading.result.error != PreparedText::kNone) return;
  handOn();
  pass.totalMs = keying.endMs;
}
