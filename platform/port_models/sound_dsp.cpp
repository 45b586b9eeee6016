// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_models/sound_dsp.h"

namespace plat::port_models {

std::uint8_t ReadDspRegister(SoundDsp& dsp, int offset) {
  switch (offset) {
    case 0x0A:  // read data
      if (dsp.dataReady) {
        dsp.dataReady = false;
        return 0xAA;
      }
      return 0x00;
    case 0x0C:  // write status: bit 7 set while busy
      return dsp.stuck ? 0xFF : 0x7F;
    case 0x0E:  // read-buffer status
      return dsp.dataReady ? 0xFF : 0x7F;
    default:
      return 0xFF;
  }
}

void WriteDspRegister(SoundDsp& dsp, int offset, std::uint8_t value) {
  if (offset != 0x06) return;  // the reset port is the only one written
  if (value & 1) {
    dsp.resetHigh = true;
    dsp.dataReady = false;
  } else if (dsp.resetHigh) {
    dsp.resetHigh = false;
    dsp.dataReady = !dsp.stuck;
  }
}

}  // namespace plat::port_models
