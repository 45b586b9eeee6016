// The commands that change single settings, and the numeric line input.
#pragma once
#include <cstdint>
#include <string_view>

// Reads one line with echo and converts it: leading blanks, an optional
// sign, decimal digits or "$" and hexadecimal digits, nothing after them.
// The value's low 16 bits as a signed number; 0 for an empty or bad line.
std::int16_t ReadNumber();

// The conversion of ReadNumber, on a finished line.
std::int16_t ParseNumber(std::string_view line);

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
