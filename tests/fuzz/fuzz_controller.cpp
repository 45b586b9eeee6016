// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes from the modem controller, any of them, at any time: the program's
// receive path (the interrupt handler and the ring), the echo wait of a
// character sent on device 3 and the commands that show the controller's
// answers never hang, never overrun the ring, and leave it empty when
// drained.  A wait for the controller that only a key can end (XOFF kept,
// an echo that never comes) must end on Escape.  The first input byte picks
// what the program is doing; the rest arrive on COM2 a byte at a time from
// the start.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/catalogue.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_uart.h"
#include "screen/screen.h"
#include "serial/controller.h"
#include "serial/serial_port.h"

namespace sim = plat::sim;

namespace {

std::string Catalogue() {
  std::string s;
  for (int i = 1; i <= 70; ++i) s += "<" + std::to_string(i) + ">\r\n";
  return s;
}

void Start() {
  sim::Reset();
  static const std::string catalogue = Catalogue();
  if (ParseCatalogue(catalogue).error != 0) std::abort();
  Settings = SettingsState{};
  InitMorseEngine();
  Settings.cpm = 250;
  Settings.dotMs = 25;
  Settings.device = kModemController;
  ResetScreenState();
  SelectColourScheme();
  DrawMainScreen();
  ResetSerialState();
  if (!SerialOpen(2, 9600)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Start();
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  sim::SerialReceiveAt(0, bytes);
  // A user who finds the program waiting presses Escape, once a second for
  // a minute, and whenever it waits for a key.
  for (int s = 1; s <= 60; ++s) sim::KeyAt(s * 1000, 0x1B, 1);
  int escapes = 0;
  sim::OnIdle([&escapes] {
    if (++escapes > 8) return false;
    sim::Type("\x1b");
    return true;
  });
  try {
    switch (data[0] % 4) {
      case 0: ControllerInit(); break;
      case 1:
        EnterSendPane();
        for (char c : std::string("ab c")) SendAndEcho(static_cast<std::uint8_t>(c));
        break;
      case 2: EchoReceived(200); break;
      default: ControllerReset(); break;
    }
  } catch (const sim::Stalled&) {
    std::abort();  // Escape did not end the wait
  }
  sim::DeliverSerialDue();
  DrainReceived();
  if (SerialAvailable()) std::abort();
  SerialClose();
  ResetSerialState();
  return 0;
}
