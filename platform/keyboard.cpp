#include "platform/keyboard.h"

#include <deque>
#include <utility>

#include "platform/console.h"
#include "platform/host.h"

namespace plat {
namespace {

struct KeyboardState {
  std::deque<std::pair<std::uint8_t, std::uint8_t>> queue;
  bool scanPending = false;  // the first byte of an extended key was read
  std::uint8_t scan = 0;
  bool breakPending = false;
  bool inBreak = false;
};

KeyboardState& K() {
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
  return K().scanPending || !K().queue.empty();
}

std::uint8_t ReadKey() {
  KeyboardState& k = K();
  CheckBreak();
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
  for (const auto& [ch, scan] : K().queue)
    if (ch == 0x1B) return true;
  return false;
}

void FlushKeys() {
  while (KeyPressed()) ReadKey();
}

std::size_t KeysWaiting() { return K().queue.size(); }

bool DropKeysThrough(std::uint8_t ch, std::size_t from) {
  KeyboardState& k = K();
  CheckBreak();
  PumpInput();
  CheckBreak();
  for (std::size_t i = from; i < k.queue.size(); ++i) {
    if (k.queue[i].first != ch) continue;
    k.queue.erase(k.queue.begin(), k.queue.begin() + static_cast<std::ptrdiff_t>(i + 1));
    k.scanPending = false;
    return true;
  }
  return false;
}

void PushKey(std::uint8_t ch, std::uint8_t scan) {
  if (K().queue.size() < kQueueLimit) K().queue.emplace_back(ch, scan);
}

void SignalBreak() { K().breakPending = true; }
bool BreakPending() { return K().breakPending; }

void CheckBreak() {
  KeyboardState& k = K();
  if (!k.breakPending || k.inBreak) return;
  k.inBreak = true;
  Write("^C");
  WriteLn();
  Terminate(255);
}

void ResetKeyboard() { K() = KeyboardState{}; }

}  // namespace plat
