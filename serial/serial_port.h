// SPDX-License-Identifier: GPL-3.0-or-later
// The interrupt-driven driver of the serial port the modem controller is on:
// an 8250 UART programmed directly, a receive handler on the port's IRQ
// filling the ReceiveRing, XON/XOFF from the peer and CTS honoured when
// sending, and the UART and interrupt controller given back as found.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/ports.h"

// By COM number 1..4 (slot 0 unused).
constexpr std::array<std::uint16_t, 5> ComBase = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::array<std::uint16_t, 5> ComIrq = {0, 4, 3, 4, 3};

// Slots 0..1024 of the ring, of which at most 1024 hold bytes.
constexpr std::uint16_t kRingLastSlot = 1024;
constexpr std::uint16_t kRingCapacity = 1024;

// The driver's one record.  The receive handler shares with the rest of the
// program only the ring, count, head, tail and xoffReceived: head is written
// only by the handler, tail only by SerialRead, and count changes by single
// atomic steps on both sides.
struct SerialDriverState {
  plat::InterruptHandler savedVector = nullptr;
  std::uint16_t savedLineControl = 0;
  std::uint16_t savedInterruptMask = 0;
  std::uint16_t savedInterruptEnable = 0;
  std::array<std::uint8_t, kRingLastSlot + 1> receiveRing{};
  bool portOpen = false;
  std::atomic<bool> xoffReceived{false};
  std::uint16_t base = 0;
  std::uint16_t irq = 0;
  std::atomic<std::uint16_t> count{0};
  std::uint16_t head = 0;
  std::uint16_t tail = 0;
};
extern SerialDriverState SerialState;

void ResetSerialState();
// Opens COM com (1..4) at baud; always true.  A number outside 1..4 (a
// settings file may hold one) opens nothing.
bool SerialOpen(int com, std::uint16_t baud);
void SerialClose();
bool SerialAvailable();
// Only after SerialAvailable returned true.
std::uint8_t SerialRead();
// Sends one byte once CTS is up, the transmitter is free and no XOFF pause
// holds it.  Without an open port it does nothing.
void SerialWrite(std::uint8_t b);
void ReceiveInterrupt();
// DCD seen in one of up to 500 reads of the modem status register.
bool CarrierSeen();

// How long SerialWrite waits for CTS and the transmitter before it drops
// the byte, and the step of its waits.
constexpr int kSerialWriteTimeoutMs = 3000;
constexpr int kSerialWaitStepMs = 5;

// A wait on the link that ran out or was abandoned: later waits of the same
// stall give up at once (writes) or wait less (echoes), and its message is
// written once.  A write stall ends with the next byte sent without one, an
// echo stall with the next echo; each controller command and transmission
// starts with both cleared.
struct SerialStallNotes {
  bool write = false;
  bool echo = false;
};
extern SerialStallNotes SerialStalls;

// An Escape key is waiting.  The keys waiting are left as they were, the
// Escape too, so that a run that stops at a key stops at it as well.
bool EscapeKeyWaiting();
// A notice in the current pane, starting on a fresh line and broken at
// words at the pane's edge.
void SerialNotice(std::string_view text);
