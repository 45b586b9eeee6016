// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric line input of every prompt that asks for a number.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// Reads one line with echo and converts it: leading blanks, an optional
// sign, decimal digits or "$" and hexadecimal digits, nothing after them.
// The value's low 16 bits as a signed number; 0 for an empty or bad line.
std::int16_t ReadNumber();

// The same, except that Escape leaves the prompt: nullopt.
std::optional<std::int16_t> ReadNumberOrCancel();

// The conversion of ReadNumber, on a finished line.
std::int16_t ParseNumber(std::string_view line);
