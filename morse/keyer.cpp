// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/keyer.h"

#include <algorithm>
#include <cstdint>

#include "core/settings.h"
#include "morse/key_tone.h"
#include "platform/gameport.h"
#include "platform/host.h"

namespace {

enum class Element { kNone, kDot, kDash };

struct Paddles {
  bool dot = false;
  bool dash = false;
};

Paddles ReadPaddles() {
  // Switch 1 is the dot paddle, switch 0 the dash paddle; a closed switch
  // reads 0.
  const std::uint8_t s = plat::GamePortSwitches();
  return {(s & 2) == 0, (s & 1) == 0};
}

Element Opposite(Element e) { return e == Element::kDot ? Element::kDash : Element::kDot; }

struct KeyerState {
  KeyerMode mode;
  Paddles was;                      // as last read
  Element lastClosed = Element::kNone;  // the paddle closed most recently
  bool dotMemory = false;
  bool dashMemory = false;
  std::int64_t clockMs = 0;         // the keyer's count of what it has keyed
};

// Reads the paddles and keeps what an element under way must remember.
// `own` is the element being keyed (kNone between elements).
void Sample(KeyerState& k, Element own) {
  const Paddles p = ReadPaddles();
  const bool newDot = p.dot && !k.was.dot;
  const bool newDash = p.dash && !k.was.dash;
  if (newDot) k.lastClosed = Element::kDot;
  if (newDash) k.lastClosed = Element::kDash;
  if (own != Element::kNone) {
    // Mode B remembers the opposite paddle held at any time; the others
    // only a closure made during the element.
    const bool levelMemory = k.mode == KeyerMode::kIambicB;
    if (own == Element::kDash && (newDot || (levelMemory && p.dot))) k.dotMemory = true;
    if (own == Element::kDot && (newDash || (levelMemory && p.dash))) k.dashMemory = true;
  }
  k.was = p;
}

// How often the paddles are read while an element and its silence are
// keyed: far more often than a hand can close and open one, and seldom
// enough that keying costs little (bench/keyer_cost.cpp).
constexpr int kReadEveryMs = 4;

// Waits ms on the timeline in steps of kReadEveryMs (the last one what is
// left), reading the paddles after each: the steps add up to the wait
// exactly.
void TimedWait(KeyerState& k, int ms, Element own) {
  while (ms > 0) {
    const int step = ms < kReadEveryMs ? ms : kReadEveryMs;
    plat::Delay(step);
    k.clockMs += step;
    ms -= step;
    Sample(k, own);
  }
}

void KeyElement(KeyerState& k, Element e) {
  const int dot = Settings.dotMs;
  NoteKeyEdge(k.clockMs, true);
  KeyToneOn();
  TimedWait(k, e == Element::kDash ? 3 * dot : dot, e);
  KeyToneOff();
  NoteKeyEdge(k.clockMs, false);
  TimedWait(k, dot, e);
}

// A bug's dash: the tone for as long as the dash paddle is held, as a
// hand key's, ended when the release is seen.
void HandDash(KeyerState& k) {
  k.clockMs = std::max(k.clockMs, plat::MonotonicMs());
  NoteKeyEdge(k.clockMs, true);
  KeyToneOn();
  while (k.was.dash) {
    plat::WaitInput(-1);
    Sample(k, Element::kDash);
  }
  KeyToneOff();
  k.clockMs = std::max(k.clockMs, plat::MonotonicMs());
  NoteKeyEdge(k.clockMs, false);
  if (k.dotMemory) TimedWait(k, Settings.dotMs, Element::kNone);
}

Element NextIambic(KeyerState& k, Element last) {
  const Paddles p = k.was;
  if (last != Element::kNone) {
    const Element other = Opposite(last);
    bool& otherMemory = other == Element::kDot ? k.dotMemory : k.dashMemory;
    if (otherMemory || (other == Element::kDot ? p.dot : p.dash)) return other;
  }
  if (p.dot && p.dash) {
    if (k.mode == KeyerMode::kUltimatic) return k.lastClosed == Element::kDash ? Element::kDash : Element::kDot;
    // A squeeze from rest starts with the paddle closed first.
    return k.lastClosed == Element::kDash ? Element::kDash : Element::kDot;
  }
  if (p.dot || k.dotMemory) return Element::kDot;
  if (p.dash || k.dashMemory) return Element::kDash;
  return Element::kNone;
}

Element NextUltimatic(KeyerState& k) {
  const Paddles p = k.was;
  if (k.dotMemory && k.lastClosed == Element::kDot) return Element::kDot;
  if (k.dashMemory && k.lastClosed == Element::kDash) return Element::kDash;
  if (p.dot && p.dash) return k.lastClosed == Element::kDash ? Element::kDash : Element::kDot;
  if (p.dot || k.dotMemory) return Element::kDot;
  if (p.dash || k.dashMemory) return Element::kDash;
  return Element::kNone;
}

}  // namespace

void RunKeyer(KeyerMode mode) {
  if (mode == KeyerMode::kOff) return;
  KeyerState k{mode, {}, Element::kNone, false, false, plat::MonotonicMs()};
  // What is closed as the keyer starts was closed last, the dot when both
  // are (a squeeze made within one poll).
  Sample(k, Element::kNone);
  k.lastClosed = k.was.dot ? Element::kDot : Element::kDash;
  Element last = Element::kNone;
  for (;;) {
    Element next;
    if (mode == KeyerMode::kBug) {
      if (k.was.dash && !k.dotMemory) {
        HandDash(k);
        continue;
      }
      next = k.was.dot || k.dotMemory ? Element::kDot : Element::kNone;
    } else if (mode == KeyerMode::kUltimatic) {
      next = NextUltimatic(k);
    } else {
      next = NextIambic(k, last);
    }
    if (next == Element::kNone) return;
    (next == Element::kDot ? k.dotMemory : k.dashMemory) = false;
    KeyElement(k, next);
    last = next;
  }
}
