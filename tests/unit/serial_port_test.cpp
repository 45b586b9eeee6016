// SPDX-License-Identifier: GPL-3.0-or-later
// The serial driver on the simulated PC's UARTs: what it writes to the UART
// and the interrupt controller, the receive ring, XON/XOFF, CTS and the
// waits of SerialWrite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/port_models.h"
#include "platform/port_models/port_writes_for_tests.h"
#include "platform/ports.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_uart.h"
#include "serial/serial_port.h"
#include "tests/unit/serial_sim.h"

namespace sim = plat::sim;
using plat::PortWrite;

namespace {

void OtherHandler() {}

std::int64_t NowMs() { return sim::NowUs() / 1000; }

using serialsim::OnScreen;
using serialsim::ReadAll;

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    ResetSerialState();
  }
  void TearDown() override {
    SerialClose();
    ResetSerialState();
  }
};

struct OpenCase {
  int com;
  std::uint16_t baud;
  std::uint16_t base;
  int irq;
  std::uint8_t divisorLow, divisorHigh;
};

TEST_F(SerialPortTest, OpenProgramsTheUartAndTheInterruptControllerInOrder) {
  for (const OpenCase& c : {OpenCase{2, 9600, 0x2F8, 3, 0x0C, 0x00}, OpenCase{1, 9600, 0x3F8, 4, 0x0C, 0x00},
                            OpenCase{3, 1200, 0x3E8, 4, 0x60, 0x00}, OpenCase{4, 110, 0x2E8, 3, 0x17, 0x04}}) {
    sim::Reset();
    ResetSerialState();
    plat::TracePortWrites(true);
    EXPECT_TRUE(SerialOpen(c.com, c.baud));
    const auto lcr = static_cast<std::uint16_t>(c.base + 3);
    const std::uint8_t unmasked = static_cast<std::uint8_t>(0xB8 & ~(1 << c.irq));
    std::vector<PortWrite> expected = {
        {lcr, 0x03},                                     // 8N1
        {lcr, 0x03},                                     // DLAB cleared
        {0x21, unmasked},                                // IRQ unmasked
        {static_cast<std::uint16_t>(c.base + 1), 0x01},  // received-data interrupt
        {static_cast<std::uint16_t>(c.base + 4), 0x08},  // OUT2
        {lcr, 0x83},                                     // DLAB set
        {c.base, c.divisorLow},
        {static_cast<std::uint16_t>(c.base + 1), c.divisorHigh},
        {lcr, 0x03},
    };
    EXPECT_EQ(plat::TakePortWrites(), expected) << "COM" << c.com;
    EXPECT_EQ(plat::GetVector(c.irq + 8), &ReceiveInterrupt) << "COM" << c.com;
    EXPECT_TRUE(SerialState.portOpen);
    EXPECT_EQ(SerialState.base, c.base);
    EXPECT_EQ(SerialState.irq, c.irq);
    EXPECT_EQ(SerialState.savedInterruptMask, 0xB8);
    sim::LineSetting line = sim::SerialLineSetting(c.com);
    EXPECT_EQ(line.lineControl, 0x03);
    EXPECT_EQ(line.divisor, c.divisorLow | c.divisorHigh << 8);
    SerialClose();
    EXPECT_EQ(plat::GetVector(c.irq + 8), nullptr);
    EXPECT_EQ(plat::PortIn(0x21), 0xB8);
  }
}

TEST_F(SerialPortTest, ANumberOutsideOneToFourOpensNothing) {
  plat::TracePortWrites(true);
  for (int com : {0, 5, 7}) {
    EXPECT_TRUE(SerialOpen(com, 9600));
    EXPECT_FALSE(SerialState.portOpen);
  }
  EXPECT_TRUE(plat::TakePortWrites().empty());
  SerialWrite('a');
  EXPECT_TRUE(sim::SerialSent().empty());
}

TEST_F(SerialPortTest, TheHandlerRunsOncePerReceivedByteIntoTheRing) {
  SerialOpen(2, 9600);
  std::uint64_t served = plat::InterruptsServed();
  sim::SerialReceive("hello");
  EXPECT_EQ(plat::InterruptsServed() - served, 5u);
  EXPECT_EQ(SerialState.count.load(), 5);
  EXPECT_EQ(ReadAll(), "hello");
  // Bytes spread over time arrive while the program waits; Halt returns
  // as the first one is served.
  std::int64_t t0 = NowMs();
  sim::SerialReceiveAt(t0 + 100, "abc");
  plat::Delay(99);
  EXPECT_FALSE(SerialAvailable());
  plat::Halt(0);
  plat::Halt(1000);
  EXPECT_EQ(NowMs(), t0 + 100);
  EXPECT_EQ(SerialState.count.load(), 1);
  plat::Delay(10);
  EXPECT_EQ(ReadAll(), "abc");
}

struct BlockCase {
  const char* name;
  void (*block)();
  void (*unblock)();
};

TEST_F(SerialPortTest, NoHandlerRunsWhileAnythingOnTheWayIsOffAndTheUartKeepsOnlyTheLastByte) {
  const BlockCase cases[] = {
      {"interrupts disabled", [] { plat::DisableInterrupts(); }, [] { plat::EnableInterrupts(); }},
      {"IRQ 3 masked", [] { plat::PortOut(0x21, static_cast<std::uint8_t>(plat::PortIn(0x21) | 0x08)); },
       [] { plat::PortOut(0x21, static_cast<std::uint8_t>(plat::PortIn(0x21) & ~0x08)); }},
      {"OUT2 off", [] { plat::PortOut(0x2FC, 0x03); }, [] { plat::PortOut(0x2FC, 0x0B); }},
  };
  for (const BlockCase& c : cases) {
    sim::Reset();
    ResetSerialState();
    SerialOpen(2, 9600);
    c.block();
    sim::SerialReceive("ab");
    EXPECT_EQ(SerialState.count.load(), 0) << c.name;
    c.unblock();
    // No receive FIFO: the second byte has overrun the first.
    EXPECT_EQ(ReadAll(), "b") << c.name;
    EXPECT_EQ(plat::PortIn(0x2FD) & 0x02, 0x02) << c.name << ": overrun";
    sim::SerialReceive("c");
    EXPECT_EQ(ReadAll(), "c") << c.name;
    SerialClose();
  }
  // A UART whose received-data interrupt is off raises nothing; switched
  // on with a byte waiting, it does.
  sim::Reset();
  ResetSerialState();
  SerialOpen(2, 9600);
  plat::PortOut(0x2F9, 0x00);
  sim::SerialReceive("x");
  EXPECT_FALSE(SerialAvailable());
  EXPECT_EQ(plat::PortIn(0x2FA), 0x01);  // nothing pending
  plat::PortOut(0x2F9, 0x01);
  EXPECT_EQ(ReadAll(), "x");  // the line rises now, and the byte is served
}

TEST_F(SerialPortTest, ARingOf1025SlotsKeeps1024BytesAndDropsTheNext) {
  SerialOpen(2, 9600);
  std::string bytes;
  for (int i = 0; i < 1024; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
  sim::SerialReceive(bytes);
  EXPECT_EQ(SerialState.count.load(), 1024);
  EXPECT_EQ(SerialState.head, 1024);
  sim::SerialReceive("!");  // dropped: the ring is full
  EXPECT_EQ(SerialState.count.load(), 1024);
  EXPECT_EQ(SerialState.head, 1024);
  EXPECT_EQ(SerialRead(), 'A');
  sim::SerialReceive("?");  // stored again, in slot 1024
  EXPECT_EQ(SerialState.count.load(), 1024);
  EXPECT_EQ(SerialState.head, 0);
  EXPECT_EQ(SerialState.receiveRing[1024], '?');
  std::string rest = ReadAll();
  EXPECT_EQ(rest, bytes.substr(1) + "?");
  EXPECT_EQ(SerialState.tail, 0);
}

TEST_F(SerialPortTest, After1025BytesHeadAndTailAreBackAtSlotZero) {
  SerialOpen(2, 9600);
  for (int i = 0; i < 1025; ++i) {
    sim::SerialReceive(std::string(1, static_cast<char>('a' + i % 26)));
    EXPECT_EQ(SerialRead(), 'a' + i % 26);
    if (i == 1023) {
      EXPECT_EQ(SerialState.head, 1024);
      EXPECT_EQ(SerialState.tail, 1024);
    }
  }
  EXPECT_EQ(SerialState.head, 0);
  EXPECT_EQ(SerialState.tail, 0);
  EXPECT_EQ(SerialState.count.load(), 0);
}

TEST_F(SerialPortTest, XonAndXoffNeverReachTheRingAndAnyStoredByteEndsAPause) {
  SerialOpen(2, 9600);
  struct Step {
    char byte;
    bool xoffAfter;
  };
  for (Step s : {Step{'\x13', true}, Step{'a', false}, Step{'\x13', true}, Step{'\x11', false},
                 Step{'\x11', false}, Step{'\x13', true}, Step{'\x13', true}, Step{'b', false}}) {
    sim::SerialReceive(std::string(1, s.byte));
    EXPECT_EQ(SerialState.xoffReceived.load(), s.xoffAfter) << static_cast<int>(s.byte);
  }
  EXPECT_EQ(ReadAll(), "ab");
}

TEST_F(SerialPortTest, WritesSetTheModemControlAndHonourXoffWhileTheCarrierIsUp) {
  SerialOpen(2, 9600);
  plat::PortOut(0x2FC, 0x08);
  SerialWrite('a');
  EXPECT_EQ(plat::PortIn(0x2FC), 0x0B);  // DTR, RTS, OUT2 at every write
  EXPECT_EQ(sim::SerialSentText(), "a");

  // XOFF with DCD up: the byte waits for XON.
  std::int64_t t0 = NowMs();
  sim::SerialReceive("\x13");
  sim::SerialReceiveAt(t0 + 300, "\x11");
  SerialWrite('b');
  ASSERT_EQ(sim::SerialSent().size(), 2u);
  std::int64_t sentMs = sim::SerialSent()[1].atUs / 1000 - t0;
  EXPECT_GE(sentMs, 300);
  EXPECT_LE(sentMs, 300 + kSerialWaitStepMs);

  // XOFF with DCD down: one carrier test of 500 reads, and the byte goes out.
  sim::SerialReceive("\x13");
  sim::SerialModemLines(2, true, true, false);
  int reads = sim::ModemStatusReads(2);
  std::int64_t t1 = sim::NowUs();
  SerialWrite('c');
  EXPECT_EQ(sim::ModemStatusReads(2) - reads, 1 + 500);  // CTS, then the carrier test
  ASSERT_EQ(sim::SerialSent().size(), 3u);
  EXPECT_EQ(sim::SerialSent()[2].byte, 'c');
  EXPECT_EQ(sim::SerialSent()[2].atUs, t1);
  EXPECT_TRUE(SerialState.xoffReceived.load());
}

TEST_F(SerialPortTest, CtsAndTheTransmitterAreWaitedForAFewSecondsThenTheByteIsDropped) {
  SerialOpen(2, 9600);
  // CTS that comes up in time: the byte goes out then.
  std::int64_t t0 = NowMs();
  sim::SerialModemLines(2, false, true, true);
  sim::SerialModemLinesAt(t0 + 100, 2, true, true, true);
  SerialWrite('a');
  ASSERT_EQ(sim::SerialSentText(), "a");
  EXPECT_GE(sim::SerialSent()[0].atUs / 1000 - t0, 100);
  EXPECT_LE(sim::SerialSent()[0].atUs / 1000 - t0, 100 + kSerialWaitStepMs);

  // CTS that stays down: dropped after the time-out, with one message for
  // the whole stall; the next bytes are dropped at once.
  const std::string noCts = "COM2: no CTS; bytes dropped.";
  sim::SerialModemLines(2, false, true, true);
  std::int64_t t1 = NowMs();
  SerialWrite('b');
  EXPECT_GE(NowMs() - t1, kSerialWriteTimeoutMs);
  EXPECT_LE(NowMs() - t1, kSerialWriteTimeoutMs + kSerialWaitStepMs);
  std::int64_t t2 = NowMs();
  SerialWrite('c');
  SerialWrite('d');
  EXPECT_EQ(NowMs(), t2);
  EXPECT_EQ(sim::SerialSentText(), "a");
  EXPECT_EQ(OnScreen(noCts), 1);

  // CTS back: the stall ends; a new one gets its message again.
  sim::SerialModemLines(2, true, true, true);
  SerialWrite('e');
  EXPECT_EQ(sim::SerialSentText(), "ae");
  sim::SerialModemLines(2, false, true, true);
  SerialWrite('f');
  EXPECT_EQ(OnScreen(noCts), 2);

  // A transmitter that never empties is given up the same way.
  sim::SerialModemLines(2, true, true, true);
  SerialWrite('g');
  sim::SerialTransmitterBusy(2, true);
  std::int64_t t3 = NowMs();
  SerialWrite('h');
  EXPECT_GE(NowMs() - t3, kSerialWriteTimeoutMs);
  EXPECT_EQ(sim::SerialSentText(), "aeg");
  EXPECT_EQ(OnScreen("COM2: transmitter stuck; bytes dropped."), 1);
}

TEST_F(SerialPortTest, EscapeAbandonsTheWaitsAndStaysWaiting) {
  SerialOpen(2, 9600);
  sim::SerialModemLines(2, false, true, true);
  std::int64_t t0 = NowMs();
  sim::KeyAt(t0 + 500, 'q');
  sim::KeyAt(t0 + 600, 0x1B, 0x01);
  SerialWrite('a');
  EXPECT_GE(NowMs() - t0, 600);
  EXPECT_LE(NowMs() - t0, 600 + kSerialWaitStepMs);
  EXPECT_TRUE(sim::SerialSentText().empty());
  EXPECT_EQ(OnScreen("COM2: sending abandoned; bytes dropped."), 1);
  // The keys are still there, in their order.
  ASSERT_TRUE(plat::KeyPressed());
  EXPECT_EQ(plat::ReadKey(), 'q');
  EXPECT_EQ(plat::ReadKey(), 0x1B);
  EXPECT_FALSE(plat::KeyPressed());

  // An XOFF pause has no time limit, but Escape ends it and the byte goes out.
  sim::SerialModemLines(2, true, true, true);
  SerialWrite('b');
  sim::SerialReceive("\x13");
  std::int64_t t1 = NowMs();
  sim::KeyAt(t1 + 20000, 0x1B, 0x01);
  SerialWrite('c');
  EXPECT_GE(NowMs() - t1, 20000);
  EXPECT_EQ(sim::SerialSentText(), "bc");
  EXPECT_EQ(OnScreen("COM2: XOFF pause ended by Escape."), 1);
}

TEST_F(SerialPortTest, CloseRestoresWhatOpenFoundAndADoubleOpenClosesTheFirstPort) {
  // Closing what was never opened writes nothing.
  plat::SetVector(0x0C, &OtherHandler);
  plat::TracePortWrites(true);
  SerialClose();
  EXPECT_TRUE(plat::TakePortWrites().empty());
  EXPECT_EQ(plat::GetVector(0x0C), &OtherHandler);

  // COM1 as some other program left it: 7 data bits, even parity, the
  // transmitter interrupt on.
  plat::PortOut(0x3FB, 0x1A);
  plat::PortOut(0x3F9, 0x02);
  SerialOpen(1, 9600);
  EXPECT_EQ(plat::GetVector(0x0C), &ReceiveInterrupt);
  EXPECT_EQ(plat::PortIn(0x21), 0xA8);
  plat::TakePortWrites();

  // A second open gives COM1 back first: interrupt enable, line control,
  // mask, in that order, then programs COM2.
  SerialOpen(2, 9600);
  std::vector<PortWrite> w = plat::TakePortWrites();
  ASSERT_GE(w.size(), 4u);
  EXPECT_EQ(w[0], (PortWrite{0x3F9, 0x02}));
  EXPECT_EQ(w[1], (PortWrite{0x3FB, 0x1A}));
  EXPECT_EQ(w[2], (PortWrite{0x21, 0xB8}));
  EXPECT_EQ(w[3], (PortWrite{0x2FB, 0x03}));
  EXPECT_EQ(plat::GetVector(0x0C), &OtherHandler);
  EXPECT_EQ(plat::GetVector(0x0B), &ReceiveInterrupt);
  EXPECT_EQ(plat::PortIn(0x21), 0xB0);
  // The divisor and the modem control stay as they were last set.
  EXPECT_EQ(plat::PortIn(0x3FC), 0x08);
  plat::PortOut(0x3FB, 0x9A);
  EXPECT_EQ(plat::PortIn(0x3F8), 0x0C);
  plat::PortOut(0x3FB, 0x1A);

  // Bytes waiting when the port closes stay in the ring; none come after.
  sim::SerialReceive("ok");
  SerialClose();
  EXPECT_EQ(plat::GetVector(0x0B), nullptr);
  EXPECT_EQ(plat::PortIn(0x2F9), 0x00);
  sim::SerialReceive("late");
  EXPECT_EQ(ReadAll(), "ok");
}

TEST_F(SerialPortTest, NoUartAtTheBasePortOpensAllTheSameAndNothingHangs) {
  sim::SerialPresent(2, false);
  EXPECT_TRUE(SerialOpen(2, 9600));
  EXPECT_EQ(plat::PortIn(0x2FD), 0xFF);
  EXPECT_EQ(plat::PortIn(0x2FE), 0xFF);
  std::int64_t t0 = sim::NowUs();
  SerialWrite('a');
  SerialWrite('b');
  EXPECT_EQ(sim::NowUs(), t0);
  EXPECT_TRUE(sim::SerialSent().empty());
  sim::SerialReceive("x");
  EXPECT_FALSE(SerialAvailable());
}

}  // namespace
