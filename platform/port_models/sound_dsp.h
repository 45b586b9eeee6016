// SPDX-License-Identifier: GPL-3.0-or-later
// A sound card's DSP, at the 16 ports from the base the card is set to
// (decoded in platform/port_models/port_decoding.cpp):
//   +06h  reset: 1 then 0 leaves AAh at the read-data port
//   +0Ah  read data       +0Ch  write status (bit 7 set while busy)
//   +0Eh  read-buffer status (bit 7 set while data waits)
// A stuck DSP is busy for ever and never answers the reset.
// The registers only: the caller holds the lock of the port devices
// (platform/port_models/board.h).
#pragma once
#include <cstdint>

namespace plat::port_models {

struct SoundDsp {
  bool stuck = false;
  bool resetHigh = false;  // 1 written to the reset port
  bool dataReady = false;  // AAh waits at the read-data port
};

// offset: the port less the card's base, 0..0Fh.
std::uint8_t ReadDspRegister(SoundDsp& dsp, int offset);
void WriteDspRegister(SoundDsp& dsp, int offset, std::uint8_t value);

}  // namespace plat::port_models
