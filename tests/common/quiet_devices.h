// SPDX-License-Identifier: GPL-3.0-or-later
// The environment a test or benchmark gives the real binary it starts: a
// terminal type, silence, and none of this machine's own devices (sound,
// joystick, serial ports, keyer daemon).  Call in the child before exec.
#pragma once
#include <cstdlib>

namespace testenv {

inline void UseNoOwnDevices() {
  ::setenv("TERM", "xterm-256color", 1);
  ::unsetenv("COLORTERM");  // the terminal type alone says what it can show
  ::unsetenv("XTERM_VERSION");
  ::setenv("ZELTRAN_AUDIO", "none", 1);
  ::setenv("ZELTRAN_GAMEPORT", "none", 1);
  ::setenv("ZELTRAN_KEYER", "none", 1);
  ::setenv("ZELTRAN_SOUNDCARD", "none", 1);
  ::setenv("ZELTRAN_COM1", "none", 1);
  ::setenv("ZELTRAN_COM2", "none", 1);
  ::setenv("ZELTRAN_COM3", "none", 1);
  ::setenv("ZELTRAN_COM4", "none", 1);
  ::setenv("ZELTRAN_WINKEYER", "none", 1);
  ::setenv("ZELTRAN_KEYER_SERVER", "none", 1);
}

}  // namespace testenv
