// SPDX-License-Identifier: GPL-3.0-or-later
// The resident keyer driver on the multiplex interrupt (INT 2Fh, AH = CCh),
// and the memory its information text lives in.
#pragma once
#include <cstdint>

namespace plat {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  void setAl(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void setAh(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx & 0xFF); }
  void setDl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
};

// AH of every call to the driver, and its functions in AL.
constexpr std::uint8_t kKeyerMultiplexId = 0xCC;
enum KeyerFunction : std::uint8_t {
  kKeyerInstallationCheck = 0x00,  // AL out: 0 when no driver is resident
  kKeyerInformationText = 0x01,    // ES:BX out: its text, ended by "$"
  kKeyerDash = 0x02,
  kKeyerDot = 0x03,
  kKeyerCharacterGap = 0x04,
  kKeyerWordGap = 0x05,
  kKeyerSendCharacter = 0x06,  // DL in; AL out: bit 7 clear when the driver keyed it
  kKeyerBeginTransmission = 0x07,
  kKeyerEndTransmission = 0x08,
};

// Calls the keyer driver (interrupt 2Fh) with the registers and returns them as the handler
// left them.  With no handler for AH the registers come back unchanged.
void CallKeyerDriver(Registers& r);

// How the last call's wait for the driver's keying ended.
enum class KeyerWait : std::uint8_t {
  kNone,       // nothing to wait for, or the driver had keyed it when asked
  kPresumed,   // no answer in the time the character takes, but the driver
               // answered just before: taken as sent (an answer lost on the
               // way), AL as for a sent character
  kTimedOut,   // the driver stopped answering: AL as if there were none
  kAbandoned,  // an Escape ended the wait, and the driver keys nothing more
               // of what it holds: AL as if there were none
  kCannotKey,  // function 06h: the driver keys this byte neither whole nor by
               // its elements (functions 02h..05h do nothing for it); AL 80h
};
KeyerWait LastKeyerWait();

// True when the last call waited for the driver in vain: it stopped
// answering, or Escape ended the wait.
bool KeyerTimedOut();

// One byte of memory at segment:offset (the driver's information text).
std::uint8_t FarByte(std::uint16_t segment, std::uint16_t offset);

}  // namespace plat
