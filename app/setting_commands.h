// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that change single settings and act on the hardware behind
// them: speed, tone, spacing, output device, ports, paddle and hidden text.
#pragma once

enum StepMode : int { kAsk = 0, kStepUp = 1, kStepDown = 2 };

void SetSpeed(int mode);
void SetTone(int mode);
void SetSpacing(int mode);
void SelectDevice(int mode);
void TestTone();
void SetPorts();
void TogglePaddle();
void ToggleHiddenText();

// Waits ms milliseconds if a pointer button is still held, so that a held
// button repeats a step at that pace.
void PointerPause(int ms);
