// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/winkeyer_protocol.h"

#include <algorithm>

namespace {

// The length of a command from its first byte (and its second, for the
// admin commands and the buffer pointer command, whose length depends on it).
std::size_t CommandLength(const std::vector<std::uint8_t>& c) {
  if (c[0] == 0x00) {
    if (c.size() < 2) return 2;
    switch (c[1]) {
      case 0x00:  // calibrate
      case 0x04:  // echo
      case 0x0E:  // send a standalone message
      case 0x0F:  // load X1 mode
        return 3;
      case 0x0D:  // load the EEPROM: 256 bytes, taken and dropped
        return 2 + 256;
      default:
        return 2;
    }
  }
  switch (c[0]) {
    case 0x04: case 0x1B: return 3;
    case 0x05: return 4;
    case 0x0F: return 16;
    case 0x07: case 0x08: case 0x0A: case 0x13: case 0x15: case 0x1E: case 0x1F: return 1;
    case 0x16:
      if (c.size() < 2) return 2;
      return c[1] == 0x00 ? 2 : 3;
    default: return 2;  // every other command takes one byte
  }
}

int Clamp(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

void Buffer(WinkeyerState& k, WinkeyerItem item, std::size_t bytes) {
  // A host that writes past XOFF loses what does not fit, as on the chip.
  if (k.bufferBytes + bytes > kWinkeyerBufferBytes) return;
  item.bytes = static_cast<std::uint8_t>(bytes);
  k.buffer.push_back(item);
  k.bufferBytes += bytes;
}

void Clear(WinkeyerState& k) {
  k.buffer.clear();
  k.bufferBytes = 0;
  k.bufferedWpm = 0;
  k.paused = false;
  k.tune = false;
  k.cleared = true;
}

int SpeedWpm(int v) { return v == 0 ? 0 : Clamp(v, 5, 99); }

void Admin(WinkeyerState& k, const std::vector<std::uint8_t>& c, std::string& reply) {
  switch (c[1]) {
    case 0x01:  // reset
      ResetWinkeyer(k);
      break;
    case 0x02:  // host open
      k.open = true;
      k.lastStatus = WinkeyerStatus(k, false);  // status is sent from its first change on
      reply.push_back(static_cast<char>(kWinkeyerRevision));
      break;
    case 0x03:  // host close
      Clear(k);
      k.open = false;
      break;
    case 0x04:  // echo test
      reply.push_back(static_cast<char>(c[2]));
      break;
    case 0x05:  // paddle A/D
    case 0x06:  // speed A/D
    case 0x09:  // calibration
      reply.push_back('\0');
      break;
    case 0x07: {  // the values that load defaults takes, in its order
      const WinkeyerParams& p = k.params;
      const int values[15] = {p.mode, p.wpm, p.sidetone, p.weight, p.leadMs / 10, p.tailMs / 10, p.potMin,
                              p.potRange, p.firstExtMs, p.keyCompMs, p.farnsworth, p.switchPoint, p.ratio,
                              p.pinConfig, 0xFF};
      for (int v : values) reply.push_back(static_cast<char>(v & 0xFF));
      break;
    }
    case 0x0A: k.wk2Mode = false; break;
    case 0x0B: k.wk2Mode = true; break;
    default: break;  // the EEPROM, standalone messages: not kept here
  }
}

void Command(WinkeyerState& k, const std::vector<std::uint8_t>& c, bool busy, int potWpm, std::string& reply) {
  WinkeyerParams& p = k.params;
  switch (c[0]) {
    case 0x01: p.sidetone = c[1]; break;
    case 0x02: p.wpm = SpeedWpm(c[1]); break;
    case 0x03: p.weight = Clamp(c[1], 10, 90); break;
    case 0x04:
      p.leadMs = c[1] * 10;
      p.tailMs = c[2] * 10;
      break;
    case 0x05:
      p.potMin = c[1];
      p.potRange = c[2];
      break;
    case 0x06: k.paused = c[1] != 0; break;
    case 0x07:  // the speed pot: the program's own speed over the pot's least
      reply.push_back(static_cast<char>(0x80 | Clamp(potWpm - p.potMin, 0, 31)));
      break;
    case 0x08:  // back up one character of the buffer
      if (!k.buffer.empty() && k.buffer.back().kind == WinkeyerItem::kChar) {
        k.buffer.pop_back();
        --k.bufferBytes;
      }
      break;
    case 0x09: p.pinConfig = c[1]; break;
    case 0x0A: Clear(k); break;
    case 0x0B: k.tune = c[1] != 0; break;
    case 0x0D: p.farnsworth = c[1] == 0 ? 0 : Clamp(c[1], 10, 99); break;
    case 0x0E: p.mode = c[1]; break;
    case 0x0F:
      p.mode = c[1];
      p.wpm = SpeedWpm(c[2]);
      p.sidetone = c[3];
      p.weight = Clamp(c[4], 10, 90);
      p.leadMs = c[5] * 10;
      p.tailMs = c[6] * 10;
      p.potMin = c[7];
      p.potRange = c[8];
      p.firstExtMs = c[9];
      p.keyCompMs = c[10];
      p.farnsworth = c[11] == 0 ? 0 : Clamp(c[11], 10, 99);
      p.switchPoint = c[12];
      p.ratio = Clamp(c[13], 33, 66);
      p.pinConfig = c[14];
      break;
    case 0x10: p.firstExtMs = c[1]; break;
    case 0x11: p.keyCompMs = c[1]; break;
    case 0x12: p.switchPoint = c[1]; break;
    case 0x15: reply.push_back(static_cast<char>(WinkeyerStatus(k, busy))); break;
    case 0x17: p.ratio = Clamp(c[1], 33, 66); break;
    case 0x18: Buffer(k, {WinkeyerItem::kPtt, c[1]}, 2); break;
    case 0x19: Buffer(k, {WinkeyerItem::kKeyDown, c[1]}, 2); break;
    case 0x1A: Buffer(k, {WinkeyerItem::kWait, c[1]}, 2); break;
    case 0x1B: Buffer(k, {WinkeyerItem::kMerge, c[1], c[2]}, 3); break;
    case 0x1C: Buffer(k, {WinkeyerItem::kSpeed, static_cast<std::uint8_t>(SpeedWpm(c[1]))}, 2); break;
    case 0x1D: Buffer(k, {WinkeyerItem::kNop}, 2); break;  // high-speed CW: not keyed here
    case 0x1E: Buffer(k, {WinkeyerItem::kCancelSpeed}, 1); break;
    case 0x1F: Buffer(k, {WinkeyerItem::kNop}, 1); break;
    default: break;  // high-speed CW, switch point, software paddle, buffer pointer
  }
}

}  // namespace

void ResetWinkeyer(WinkeyerState& k) { k = WinkeyerState{}; }

void WinkeyerTake(WinkeyerState& k, std::uint8_t byte, bool busy, int potWpm, std::string& reply) {
  if (k.command.empty()) {
    if (byte >= 0x20) {
      // Text is taken while the host has the keyer open; bytes from 80h on
      // are no text.
      if (k.open && byte < 0x80) Buffer(k, {WinkeyerItem::kChar, byte}, 1);
      return;
    }
  }
  k.command.push_back(byte);
  const std::size_t length = CommandLength(k.command);
  if (k.command.size() < length) return;
  std::vector<std::uint8_t> c;
  c.swap(k.command);
  // Closed, the keyer takes the admin commands only.
  if (c[0] == 0x00) Admin(k, c, reply);
  else if (k.open) Command(k, c, busy, potWpm, reply);
}

std::uint8_t WinkeyerStatus(const WinkeyerState& k, bool busy) {
  std::uint8_t s = 0xC0;
  if (k.tune && !k.wk2Mode) s |= 0x08;
  if (busy) s |= 0x04;
  if (k.bufferBytes > kWinkeyerXoffAbove) s |= 0x01;
  return s;
}

WinkeyerItem TakeWinkeyerItem(WinkeyerState& k) {
  WinkeyerItem item = k.buffer.front();
  k.buffer.pop_front();
  k.bufferBytes -= std::min<std::size_t>(item.bytes, k.bufferBytes);
  if (item.kind == WinkeyerItem::kSpeed) k.bufferedWpm = item.a;
  if (item.kind == WinkeyerItem::kCancelSpeed) k.bufferedWpm = 0;
  return item;
}

void EndWinkeyerBuffer(WinkeyerState& k) { k.bufferedWpm = 0; }

int WinkeyerWpm(const WinkeyerState& k, int potWpm) {
  if (k.bufferedWpm > 0) return k.bufferedWpm;
  if (k.params.wpm > 0) return k.params.wpm;
  return Clamp(potWpm, 5, 99);
}
