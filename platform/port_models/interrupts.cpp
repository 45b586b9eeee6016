// SPDX-License-Identifier: GPL-3.0-or-later
// The processor's side of interrupts: the interrupt flag, the vectors, the
// serving of a request by running its handler, Halt, and the wait of a
// receive thread until its byte has been taken.
#include <chrono>
#include <mutex>

#include "platform/port_models.h"
#include "platform/port_models/board.h"
#include "platform/ports.h"

namespace plat {
namespace port_models {

constinit thread_local int t_interruptDepth = 0;

namespace {

thread_local bool t_handlerFlag = false;
thread_local std::uint64_t t_haltSeen = 0;

}  // namespace

void ServiceInterrupts() {
  if (t_interruptDepth > 0) return;
  PortDevices& devices = Devices();
  for (;;) {
    InterruptHandler handler;
    {
      std::lock_guard<std::mutex> lock(devices.mu);
      DeviceState& state = devices.state;
      if (!state.interruptsEnabled || state.handlerRunning) return;
      int irq = PendingIrq(state.pic, state.vectors);
      if (irq < 0) return;
      BeginService(state.pic, irq);
      state.handlerRunning = true;
      handler = state.vectors[irq + 8];
    }
    ++t_interruptDepth;
    t_handlerFlag = false;  // the processor enters a handler with interrupts off
    handler();
    --t_interruptDepth;
    {
      std::lock_guard<std::mutex> lock(devices.mu);
      devices.state.handlerRunning = false;
      ++devices.state.served;
    }
    devices.changed.notify_all();
  }
}

}  // namespace port_models

using namespace port_models;

void DisableInterrupts() {
  if (t_interruptDepth > 0) {
    t_handlerFlag = false;
    return;
  }
  UartHostPoll();
  PortDevices& devices = Devices();
  std::unique_lock<std::mutex> lock(devices.mu);
  // A handler that a receive thread is running finishes first, as the
  // program would not run on until it had returned.
  devices.changed.wait(lock, [&] { return !devices.state.handlerRunning; });
  devices.state.interruptsEnabled = false;
}

void EnableInterrupts() {
  if (t_interruptDepth > 0) {
    t_handlerFlag = true;
    return;
  }
  PortDevices& devices = Devices();
  {
    std::lock_guard<std::mutex> lock(devices.mu);
    devices.state.interruptsEnabled = true;
  }
  devices.changed.notify_all();
  ServiceInterrupts();  // a request that came while they were off
  UartHostPoll();
}

InterruptHandler GetVector(int vector) {
  PortDevices& devices = Devices();
  std::lock_guard<std::mutex> lock(devices.mu);
  return devices.state.vectors[static_cast<std::size_t>(vector & 0xFF)];
}

void SetVector(int vector, InterruptHandler handler) {
  PortDevices& devices = Devices();
  {
    std::lock_guard<std::mutex> lock(devices.mu);
    devices.state.vectors[static_cast<std::size_t>(vector & 0xFF)] = handler;
  }
  devices.changed.notify_all();
  ServiceInterrupts();
}

void Halt(int maxMs) {
  PortDevices& devices = Devices();
  {
    std::lock_guard<std::mutex> lock(devices.mu);
    if (devices.state.served != t_haltSeen || maxMs <= 0) {
      t_haltSeen = devices.state.served;
      return;
    }
  }
  if (!UartHostHalt(maxMs)) {
    std::unique_lock<std::mutex> lock(devices.mu);
    const std::uint64_t seen = t_haltSeen;
    devices.changed.wait_for(lock, std::chrono::milliseconds(maxMs),
                             [&] { return devices.state.served != seen || devices.state.abortWaits; });
  }
  std::lock_guard<std::mutex> lock(devices.mu);
  t_haltSeen = devices.state.served;
}

void UartReceive(int com, std::uint8_t byte, bool waitTaken) {
  if (com < 1 || com > 4) return;
  PortDevices& devices = Devices();
  const int irq = IrqOfCom(com);
  {
    std::lock_guard<std::mutex> lock(devices.mu);
    ReceiveUartByte(devices.state.uart[com - 1], byte);
    UpdateInterruptLines(devices.state);
  }
  ServiceInterrupts();
  if (!waitTaken) return;
  std::unique_lock<std::mutex> lock(devices.mu);
  for (;;) {
    DeviceState& state = devices.state;
    if (!state.uart[com - 1].dataReady || state.abortWaits) return;
    if (!WillBeServed(state.pic, irq, state.vectors)) return;  // nobody takes it: the next byte will overrun it
    if (state.interruptsEnabled && !state.handlerRunning && PendingIrq(state.pic, state.vectors) >= 0) {
      lock.unlock();
      ServiceInterrupts();
      lock.lock();
      continue;
    }
    devices.changed.wait(lock);
  }
}

void UartAbortWaits(bool on) {
  PortDevices& devices = Devices();
  {
    std::lock_guard<std::mutex> lock(devices.mu);
    devices.state.abortWaits = on;
  }
  devices.changed.notify_all();
}

std::uint64_t InterruptsServed() {
  PortDevices& devices = Devices();
  std::lock_guard<std::mutex> lock(devices.mu);
  return devices.state.served;
}

}  // namespace plat
