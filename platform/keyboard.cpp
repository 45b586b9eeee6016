// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keyboard.h"

#include <deque>
#include <utility>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/host.h"

namespace plat {
namespace {

// Keeps decoded keys in one shared queue, filled through PushKey and read a byte at a time.
// Reading an extended key's 0 takes it off the queue; its scan code is then held for the next
// ReadKey. Calls that gather input check for Ctrl-Break before and after.
struct KeyboardState {
  std::deque<std::pair<std::uint8_t, std::uint8_t>> queue;
  bool scanPending = false;  // the first byte of an extended key was read
  std::uint8_t scan = 0;
};

KeyboardState& KeyQueue() {
  static KeyboardState k;
  return k;
}

// The BIOS buffer holds 15 keys; a terminal paste may bring many more, so
// the queue is larger but still bounded.
constexpr std::size_t kQueueLimit = 4096;

}  // namespace

bool KeyPressed() {
  CheckBreak();
  PumpInput();
  CheckBreak();
  return KeyQueue().scanPending || !KeyQueue().queue.empty();
}

std::uint8_t ReadKey() {
  KeyboardState& k = KeyQueue();
  CheckBreak();
  // Served before new input is gathered, so a key queued as (0, 75) reads as 0, then 75.
  if (k.scanPending) {
    k.scanPending = false;
    return k.scan;
  }
  PumpInput();
  while (k.queue.empty()) {
    CheckBreak();
    WaitInput(-1);
  }
  CheckBreak();
  auto [ch, scan] = k.queue.front();
  k.queue.pop_front();
  if (ch == 0) {
    k.scanPending = true;
    k.scan = scan;
  }
  return ch;
}

bool EscapeWaiting() {
  if (!KeyPressed()) return false;
  for (const auto& [ch, scan] : KeyQueue().queue)
    if (ch == 0x1B) return true;
  return false;
}

void FlushKeys() {
  while (KeyPressed()) ReadKey();
}

// An extended key whose 0 was already read is not counted, though KeyPressed still reports it.
std::size_t KeysWaiting() { return KeyQueue().queue.size(); }

bool DropKeysThrough(std::uint8_t ch, std::size_t from) {
  KeyboardState& k = KeyQueue();
  CheckBreak();
  PumpInput();
  CheckBreak();
  for (std::size_t i = from; i < k.queue.size(); ++i) {
    if (k.queue[i].first != ch) continue;
    // With from = 2 and a match at index 3, four keys go, including the two before from.
    k.queue.erase(k.queue.begin(), k.queue.begin() + static_cast<std::ptrdiff_t>(i + 1));
    k.scanPending = false;
    return true;
  }
  return false;
}

void PushKey(std::uint8_t ch, std::uint8_t scan) {
  // When full, the new key is dropped and the older ones stay.
  if (KeyQueue().queue.size() < kQueueLimit) KeyQueue().queue.emplace_back(ch, scan);
}

void ResetKeyboard() {
  KeyQueue() = KeyboardState{};
  ResetBreak();
}

}  // namespace plat
