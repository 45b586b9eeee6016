// SPDX-License-Identifier: GPL-3.0-or-later
// The devices behind the I/O ports, modelled the same way for every
// backend: an 8250 UART per serial port (COM1..COM4 at 3F8h, 2F8h, 3E8h,
// 2E8h on IRQ 4, 3, 4, 3), the 8259 interrupt controller and the interrupt
// vectors, a sound card's DSP at a chosen base, and the parallel ports'
// data registers.  One file per chip in platform/port_models/, where each
// header gives its registers; which port and IRQ belong to which chip is
// in platform/port_models/port_decoding.cpp.  A UART's interrupt output
// (data ready, interrupt enable bit 0 and OUT2 all set) drives its IRQ
// line; when the interrupt is served its handler runs once per received
// byte.
//
// What reaches the host side of a UART (a tty on Linux, the scripted peer
// of the simulated PC) goes through the backend functions below.
#pragma once
#include <cstdint>

namespace plat {

// Where the sound-card probe finds a DSP: 0x220, 0x240, 0x260, or 0 for none.
void SetSoundCardBase(std::uint16_t base);
std::uint16_t SoundCardBase();

// Makes the DSP stop taking bytes (busy for ever), as a card that hangs.
void SetDspStuck(bool stuck);

// COM number (1..4) of a UART base port, 0 if none.
int ComOfBase(std::uint16_t base);

// Everything back to power-on: UARTs, interrupt controller (mask B8h),
// vectors (none installed), interrupts enabled, DSP, parallel ports; the
// backend's host side of the UARTs too.
void ResetPorts();

// ---- the model's side, for the backends --------------------------------

// A byte has arrived at the receiver of COM com.  With waitTaken, returns
// only once the byte has been read from the receive buffer, or when no
// handler is going to read it (the IRQ is masked, no vector, the UART's
// interrupt is not enabled): the receive thread of the real backend waits
// so while interrupts are disabled instead of losing the byte.
void UartReceive(int com, std::uint8_t byte, bool waitTaken);
// Ends every wait of UartReceive and Halt at once (while on) and keeps them
// from starting; for stopping the receive threads.
void UartAbortWaits(bool on);
// How many interrupt handlers have run since power-on.
std::uint64_t InterruptsServed();

// ---- the backend's side, called by the model ---------------------------

// The lines of COM com as the modem control register now sets them.
void ApplyModemLines(int com, bool dtr, bool rts);
// A UART answers at COM com.  An absent one reads FFh at every register
// but the modem control latch, takes writes without effect, and never
// receives.
bool UartPresent(int com);
// The byte written to the transmit holding register goes on the line.
void UartTransmit(int com, std::uint8_t byte);
// The transmitter can take a byte (line status bits 5 and 6).
bool UartTransmitterReady(int com);
// The modem status inputs in the positions of the register: CTS 10h, DSR
// 20h, RI 40h, DCD 80h.
std::uint8_t UartModemInputs(int com);
// The line control register (DLAB bit included) or the divisor was written.
void UartLineSettings(int com, std::uint8_t lineControl, std::uint16_t divisor);
// Called at every port access and interrupt-flag change of the program's
// code (not from inside a handler): the simulated PC delivers the bytes
// that are due by now.
void UartHostPoll();
// Halt's wait, when the backend keeps the time (the simulated PC); false
// when the model is to wait for a handler itself.
bool UartHostHalt(int maxMs);
// The host side back to power-on (called by ResetPorts).
void UartHostReset();

}  // namespace plat
