// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated PC's serial lines: what sits on the far side of each of the
// four UARTs.  Tests script bytes to arrive at virtual times, read back the
// bytes the program sent with their times, set the modem status lines, and
// may let an echoing controller answer every byte sent.
//
// Bytes are delivered to the UART model while virtual time passes: during
// the program's waits (Delay, through sim::OnDelay, which the peer takes
// over at every Reset; a test that needs its own delay hook as well passes
// it to PeerOnDelay) and at every port access of the program.  The peer is
// back to power-on at every sim::Reset: all four UARTs present, CTS, DSR
// and DCD up, the transmitter always ready, no echo.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace plat::sim {

// One byte on the line, by COM number, at its virtual time.
struct SerialByte {
  int com;
  std::uint8_t byte;
  std::int64_t atUs;
};

// Bytes the program wrote to a transmit holding register, in order.
const std::vector<SerialByte>& SerialSent();
// Just the bytes of one COM port.
std::string SerialSentText(int com = 2);
void ClearSerialSent();

// The time a byte takes on the line at 9600 baud (10 bits).
constexpr std::int64_t kByteUs = 1042;

// Bytes that arrive at COM com from atMs (milliseconds from the Reset), one
// every kByteUs, after any still waiting to arrive there.
void SerialReceiveAt(std::int64_t atMs, const std::string& bytes, int com = 2);
// Bytes that arrive now, one after the other, each delivered to the UART
// before the next.
void SerialReceive(const std::string& bytes, int com = 2);

// A controller that answers each printable byte (20h..7Eh) sent to COM com
// with the same byte, letters a..z upper-cased, delayMs later; control
// bytes get no answer.  -1: no echo.
void SerialAutoEcho(int delayMs, int com = 2);

// Modem status inputs of COM com, now or at atMs.
void SerialModemLines(int com, bool cts, bool dsr, bool dcd);
void SerialModemLinesAt(std::int64_t atMs, int com, bool cts, bool dsr, bool dcd);
// A transmitter that never empties (line status bit 5 stays clear).
void SerialTransmitterBusy(int com, bool busy);
// No UART at COM com's base port.
void SerialPresent(int com, bool present);

// How often the program has read COM com's modem status register.
int ModemStatusReads(int com);

// The line settings last written to COM com's line control register and
// divisor latch, and how many times they were written.
struct LineSetting {
  std::uint8_t lineControl;
  std::uint16_t divisor;
  int writes;
};
LineSetting SerialLineSetting(int com);

// Delivers every byte and line change due by now.
void DeliverSerialDue();

// The test's own hook for the program's waits, run at the start of every
// Delay before the peer delivers what arrives during it.
void PeerOnDelay(std::function<void(int ms)> handler);

// A refusal of COM com's device for the program's TakePortRefusal, told
// after the ones before it.
void SerialRefusal(const PortRefusal& refusal);

}  // namespace plat::sim
