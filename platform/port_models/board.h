// SPDX-License-Identifier: GPL-3.0-or-later
// The devices behind the I/O ports together, for the files of
// platform/port_models/ only.  They are shared by the program's thread and
// the real backend's receive threads, which run the handler on the
// program's behalf: one lock over all of them, and one condition for every
// wait on a change (a byte was read, an interrupt ended, the flag or a
// mask changed).
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/port_models/interrupt_controller.h"
#include "platform/port_models/parallel_port.h"
#include "platform/port_models/port_writes_for_tests.h"
#include "platform/port_models/sound_dsp.h"
#include "platform/port_models/uart_8250.h"

namespace plat::port_models {

struct DeviceState {
  std::array<Uart8250, 4> uart{};  // COM1..COM4
  InterruptController8259 pic{};
  InterruptVectors vectors{};
  bool interruptsEnabled = true;  // the program's interrupt flag
  bool handlerRunning = false;
  bool abortWaits = false;
  std::uint64_t served = 0;
  SoundDsp dsp{};
  std::array<ParallelPort, 2> lpt{};  // LPT1 at 378h, LPT2 at 278h
  bool tracing = false;
  std::vector<PortWrite> trace;
};

struct PortDevices {
  std::mutex mu;
  std::condition_variable changed;
  DeviceState state;
  // The base the sound card is set to (0: none).  Written under the lock
  // and read without it by the port decoding, which must know whether a
  // port is a UART's before it takes the lock.
  std::atomic<std::uint16_t> dspBase{0};
};

PortDevices& Devices();

// Depth of handlers running on this thread; inside one the interrupt flag
// operations act on the handler's own flag.
extern constinit thread_local int t_interruptDepth;

// Serves the requests that can be served now, each by running its handler
// on the calling thread; nothing nests inside a handler.  Called without
// the lock.
void ServiceInterrupts();

// After any change of a UART, with the lock held: its interrupt output
// drives the line of its IRQ into the interrupt controller.
void UpdateInterruptLines(DeviceState& state);
// The IRQ of COM com (1..4).
int IrqOfCom(int com);

}  // namespace plat::port_models
