// SPDX-License-Identifier: GPL-3.0-or-later
// Output device 3, the modem controller: a terminal node controller on the
// serial port that keys the transmitter itself.  The program hands it one
// character at a time and waits for its echo; everything else is short text
// commands ended by a carriage return.
#pragma once
#include <cstdint>
#include <string_view>

// SerialWrite of each byte in order.
void SendControllerText(std::string_view text);
// The text and one carriage return (no line feed).
void SendControllerLine(std::string_view text);
// Waits ms milliseconds, then writes every byte waiting in the ring to the
// current pane as text, until the ring is empty.
void EchoReceived(std::uint16_t ms);
// Reads and discards every byte waiting in the ring, without waiting.
void DrainReceived();

// The commands; each does nothing unless Settings.device is 3.
void ControllerInit();   // Ctrl-F9
void ControllerReset();  // Alt-F9
void LeaveHostMode();    // Alt-H
void LeaveKissMode();    // Alt-K
// The new speed in words per minute; SetSpeed calls it on device 3.
void SendControllerSpeed();

// The device-3 sides of BeginTransmission and EndTransmission.
void ControllerStartTransmission();
void ControllerEndTransmission();

// The device-3 side of SendMorse, after the character has been sent:
// received bytes are read and discarded until one equals echo (the
// character, letters a..z upper-cased).  A controller that gives no echo
// within the time the character takes at 10 cpm, the slowest speed it can
// be set to, plus kEchoMarginMs, or an Escape, ends the wait with a
// message; until the next echo comes, later characters wait only as long
// as they take at the set speed, and no further message is written.
void AwaitControllerEcho(std::uint8_t echo);

constexpr int kEchoMarginMs = 3000;
constexpr int kEchoWaitStepMs = 20;
// How long the controller needs to key a character at a dot of dotMs: its
// elements and the gaps between them and after it; 7 dots for a space,
// none for a byte without Morse.
int ControllerKeyingMs(std::uint8_t ch, int dotMs);
