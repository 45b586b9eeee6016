// One character byte into timed Morse on the selected output device.
#pragma once
#include <cstdint>

void SendMorse(std::uint8_t ch);
void SendAndEcho(std::uint8_t ch);
void PlayElements(const char* elements);
void SendDot();
void SendDash();
void CharacterGap();
void WordGap();
