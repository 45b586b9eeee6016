// The real backend's devices behind the ports and the keyer interrupt.
#pragma once

namespace plat {

// Reads the device settings of the environment (ZELTRAN_SOUNDCARD); call
// after the sound output has been opened.
void ConfigureDevices();

// Closes the serial lines and the keyer socket.
void ReleaseSerialLines();

}  // namespace plat
