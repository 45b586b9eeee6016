// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the terminal input decoder.
//
// The input is the byte stream a terminal would send.  It is fed in chunks
// of 1..16 bytes at advancing times, with Expire() whenever the deadline has
// passed, and every event and deadline is checked.  A second pass checks
// that the events do not depend on how the bytes were split into reads when
// no timeout falls between them.  The chunk sizes and time steps come from a
// generator seeded by the input, so every input replays the same way.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cp437.h"
#include "platform/term_input.h"

namespace {

using plat::InputEvent;
using plat::TermDecoder;

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "term_input invariant broken: %s\n", what);
    std::abort();
  }
}

struct Rng {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

std::uint64_t Seed(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// Scan codes that an extended key (character 0) may carry.
bool KnownExtended(unsigned s) {
  auto in = [s](unsigned lo, unsigned hi) { return s >= lo && s <= hi; };
  return s == 3 || s == 15 || in(16, 25) || in(30, 38) || in(44, 50) || in(59, 68) || s == 71 ||
         s == 72 || s == 73 || s == 75 || s == 77 || in(79, 83) || in(84, 113) || in(115, 141) ||
         in(145, 148) || s == 151 || s == 152 || s == 153 || s == 155 || s == 157 ||
         in(159, 163) || s == 165;
}

void CheckEvent(const InputEvent& e, const std::uint8_t* data, std::size_t size) {
  switch (e.kind) {
    case InputEvent::Key:
      Require(e.buttons == 0 && e.col == 0 && e.row == 0 && e.codepoint == 0, "key has stray fields");
      if (e.ch == 0) {
        Require(KnownExtended(e.scan), "extended key with an unknown scan code");
      } else if (e.ch >= 0x80) {
        Require(e.scan == 0, "code page 437 character with a scan code");
      } else {
        Require(e.scan >= 1 && e.scan <= 83, "ordinary key with a bad scan code");
        if (e.ch >= 0x20 && e.ch < 0x7F && std::find(data, data + size, e.ch) == data + size) {
          // Keypad keys in application mode give characters from letters.
          Require(std::find(data, data + size, std::uint8_t{'O'}) != data + size,
                  "printable key whose byte never came");
        }
      }
      break;
    case InputEvent::Mouse:
      Require(e.ch == 0 && e.scan == 0 && e.codepoint == 0, "mouse event has stray fields");
      Require(e.buttons <= 7, "mouse buttons out of range");
      Require(e.col < 1000 && e.row < 1000, "mouse cell out of range");
      break;
    case InputEvent::Break:
      Require(e.ch == 0 && e.scan == 0 && e.buttons == 0 && e.col == 0 && e.row == 0 &&
                  e.codepoint == 0,
              "break has stray fields");
      Require(std::find(data, data + size, std::uint8_t{3}) != data + size, "break without Ctrl-C");
      break;
    case InputEvent::Refused:
      Require(e.ch == 0 && e.scan == 0 && e.buttons == 0 && e.col == 0 && e.row == 0,
              "refused character has stray fields");
      Require(e.codepoint >= 0x80 && e.codepoint <= 0x10FFFF, "refused code point out of range");
      Require(e.codepoint < 0xD800 || e.codepoint > 0xDFFF, "refused surrogate");
      Require(plat::Cp437FromUnicode(e.codepoint) < 0, "refused a code page 437 character");
      break;
    default:
      Require(false, "unknown event kind");
  }
}

bool Same(const InputEvent& a, const InputEvent& b) {
  return a.kind == b.kind && a.ch == b.ch && a.scan == b.scan && a.buttons == b.buttons &&
         a.col == b.col && a.row == b.row && a.codepoint == b.codepoint;
}

bool SameAll(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), Same);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::int64_t kTimeout = TermDecoder::kEscapeTimeoutMs;
  const std::uint64_t seed = Seed(data, size);

  // Pass 1: chunks at advancing times, timeouts honoured.
  {
    Rng rng{seed};
    TermDecoder d;
    std::vector<InputEvent> events;
    std::int64_t now = 0;
    std::int64_t heldFrom = -1;  // time the held bytes began, as far as the caller can tell
    std::size_t i = 0;
    while (i < size) {
      const std::uint64_t r = rng.Next();
      const std::size_t len = std::min<std::size_t>(size - i, 1 + r % 16);
      now += static_cast<std::int64_t>((r >> 8) % 4 == 0 ? (r >> 16) % 41 : (r >> 16) % 4);
      if (d.Deadline() != -1 && now >= d.Deadline()) {
        d.Expire(events);
        Require(d.Deadline() == -1, "bytes still held after Expire");
      }
      const std::int64_t before = d.Deadline();
      if (before == -1) heldFrom = now;
      d.Feed(data + i, len, now, events);
      const std::int64_t after = d.Deadline();
      if (after != -1) {
        Require(after <= now + kTimeout, "deadline beyond the timeout of the newest bytes");
        Require(after >= heldFrom + kTimeout, "deadline before the timeout of the held bytes");
        Require(before == -1 || after >= before, "deadline moved backwards");
      }
      i += len;
    }
    d.Expire(events);
    Require(d.Deadline() == -1, "bytes still held after the final Expire");
    Require(events.size() <= size, "more events than bytes");
    for (const InputEvent& e : events) CheckEvent(e, data, size);

    // Whatever came before, a fresh key decodes cleanly afterwards.
    std::vector<InputEvent> tail;
    const std::uint8_t key = 'k';
    d.Feed(&key, 1, now + 100, tail);
    Require(tail.size() == 1 && tail[0].kind == InputEvent::Key && tail[0].ch == 'k' &&
                d.Deadline() == -1,
            "decoder state left dirty");
  }

  // Pass 2: one read against many reads with no timeout between them.
  {
    TermDecoder whole;
    std::vector<InputEvent> a;
    whole.Feed(data, size, 0, a);
    whole.Expire(a);

    Rng rng{seed ^ 0x5A5A5A5A5A5A5A5Aull};
    TermDecoder split;
    std::vector<InputEvent> b;
    std::size_t i = 0;
    std::int64_t now = 0;
    while (i < size) {
      const std::uint64_t r = rng.Next();
      const std::size_t len = std::min<std::size_t>(size - i, 1 + r % 8);
      now += static_cast<std::int64_t>((r >> 8) % 3);
      split.Feed(data + i, len, now, b);
      i += len;
    }
    split.Expire(b);
    Require(SameAll(a, b), "events depend on how the bytes were split");
  }
  return 0;
}
