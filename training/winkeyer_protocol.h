// SPDX-License-Identifier: GPL-3.0-or-later
// The WinKeyer 2 host protocol as a keyer answers it: the bytes a logging
// program writes are read one at a time into the keyer's state (its
// settings, its buffer of text and buffered commands) and the answers owed
// are appended to a reply.  Nothing here keys or waits: the host keying
// takes the buffer's items and keys them (training/host_keying.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// What the host open command answers: version 23 of the WinKeyer 2.
constexpr std::uint8_t kWinkeyerRevision = 23;
// The keyer's buffer; XOFF is reported while it holds more than two thirds.
constexpr std::size_t kWinkeyerBufferBytes = 128;
constexpr std::size_t kWinkeyerXoffAbove = kWinkeyerBufferBytes * 2 / 3;

// The mode register's bits that this keyer acts on.
constexpr std::uint8_t kWinkeyerContestSpacing = 0x01;  // a word gap of 6 dots, not 7
constexpr std::uint8_t kWinkeyerSerialEcho = 0x04;      // each character echoed as keyed

struct WinkeyerParams {
  int wpm = 0;            // 5..99; 0: the program's own speed (the keyer's speed pot)
  int weight = 50;        // 10..90 per cent of a dot and its gap given to the mark
  int ratio = 50;         // 33..66: the dash is 3 * ratio / 50 dots
  int farnsworth = 0;     // 10..99 overall words per minute; 0 (or not below wpm): off
  int leadMs = 0;         // PTT on this long before the first element
  int tailMs = 0;         // and held this long after the last
  int keyCompMs = 0;      // added to every mark, taken from the gap after it
  int firstExtMs = 0;     // kept, not used
  std::uint8_t mode = kWinkeyerSerialEcho;
  std::uint8_t sidetone = 0x05;  // kept: the program's own tone sounds
  int potMin = 5, potRange = 25;
  int switchPoint = 50;
  std::uint8_t pinConfig = 0x05;
  bool operator==(const WinkeyerParams&) const = default;
};

// One item of the buffer: a character, or a command buffered in line.
struct WinkeyerItem {
  enum Kind : std::uint8_t {
    kChar,         // a: the byte
    kMerge,        // a, b: two letters keyed as one sign
    kSpeed,        // a: words per minute from here
    kCancelSpeed,  // back to the speed set by the speed command
    kPtt,          // a: 1 on, 0 off (the transmission is keyed anyway)
    kKeyDown,      // a: seconds of key down
    kWait,         // a: seconds of silence
    kNop,
  } kind;
  std::uint8_t a = 0, b = 0;
  std::uint8_t bytes = 1;  // as many as it took in the buffer
  bool operator==(const WinkeyerItem&) const = default;
};

struct WinkeyerState {
  bool open = false;     // the host has opened the keyer
  bool wk2Mode = false;  // the admin command for WinKeyer 2 mode came
  WinkeyerParams params;
  std::deque<WinkeyerItem> buffer;
  std::size_t bufferBytes = 0;  // each item as many bytes as it came in
  int bufferedWpm = 0;          // a buffered speed change in force, or 0
  bool paused = false;
  bool tune = false;      // key immediate: held down
  bool cleared = false;   // a clear buffer came: the keying stops now
  // The command being read: its bytes so far, and how many it takes.
  std::vector<std::uint8_t> command;
  std::size_t commandLength = 0;
  int lastStatus = -1;  // the status last sent to the host
};

// Back to the state after power-up (closed, defaults).
void ResetWinkeyer(WinkeyerState& k);

// Takes one byte from the host; answers owed are appended to reply.  busy
// and potWpm are what the status and speed-pot answers report.
void WinkeyerTake(WinkeyerState& k, std::uint8_t byte, bool busy, int potWpm, std::string& reply);

// The status byte: 110 in the top bits, then wait, key down (in WinKeyer 1
// mode), busy, break-in and XOFF.
std::uint8_t WinkeyerStatus(const WinkeyerState& k, bool busy);

// Takes the oldest item of the buffer; a buffered speed change or its
// cancel takes effect.  The keying ends a buffered speed change when it
// finds the buffer empty (EndWinkeyerBuffer).
WinkeyerItem TakeWinkeyerItem(WinkeyerState& k);

void EndWinkeyerBuffer(WinkeyerState& k);

// The speed the buffer's text is keyed at now.
int WinkeyerWpm(const WinkeyerState& k, int potWpm);
