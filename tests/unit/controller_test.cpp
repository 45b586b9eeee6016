// SPDX-License-Identifier: GPL-3.0-or-later
// The modem controller (device 3) on the simulated PC's COM2: the byte
// sequences of its commands with their waits, what is shown of its answers,
// the transmission bracket and the per-character echo wait of the sender.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/command_loop.h"
#include "app/setting_commands.h"
#include "core/catalogue.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_uart.h"
#include "program_fixture.h"
#include "screen/screen.h"
#include "serial/controller.h"
#include "serial/serial_port.h"
#include "tests/unit/serial_sim.h"

namespace sim = plat::sim;

namespace {

using scan::kAltH;
using scan::kAltK;
using scan::kF7;
using scan::kF10;
using scan::kCtrlF9;
using scan::kAltF9;

std::int64_t NowMs() { return sim::NowUs() / 1000; }

// The bytes sent on COM2 since t0Ms, grouped by the millisecond (from t0Ms)
// at which they went out.
using Timeline = std::vector<std::pair<std::int64_t, std::string>>;
Timeline SentSince(std::int64_t t0Ms) {
  Timeline t;
  for (const sim::SerialByte& b : sim::SerialSent()) {
    if (b.com != 2) continue;
    std::int64_t at = b.atUs / 1000 - t0Ms;
    if (t.empty() || t.back().first != at) t.emplace_back(at, "");
    t.back().second.push_back(static_cast<char>(b.byte));
  }
  return t;
}

using serialsim::OnScreen;
using serialsim::ReadAll;

std::string Screen() {
  std::string s;
  for (int row = 1; row <= 25; ++row) s += sim::ScreenRow(row) + "\n";
  return s;
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0);
    Settings = SettingsState{};
    InitMorseEngine();
    Settings.cpm = 60;
    Settings.dotMs = 104;
    Settings.device = kModemController;
    ResetScreenState();
    SelectColourScheme();
    DrawMainScreen();  // the command pane is current
    ResetSerialState();
    ASSERT_TRUE(SerialOpen(2, 9600));
  }
  void TearDown() override {
    SerialClose();
    ResetSerialState();
  }
};

TEST_F(ControllerTest, OnEveryOtherDeviceTheControllerCommandsSendAndShowNothing) {
  for (int device : {1, 2, 4, 5, 6}) {
    Settings.device = static_cast<std::int16_t>(device);
    sim::SerialReceive("zz");
    std::string before = Screen();
    std::int64_t t0 = sim::NowUs();
    for (std::uint8_t code : {kAltH, kAltK, kCtrlF9, kAltF9}) RunCommand(code);
    SetSpeed(kStepUp);
    SetSpeed(kStepDown);
    EXPECT_TRUE(sim::SerialSent().empty()) << device;
    EXPECT_EQ(sim::NowUs(), t0) << device;
    EXPECT_EQ(Screen(), before) << device;
    EXPECT_EQ(ReadAll(), "zz") << device;  // nothing was shown or drained
  }
}

TEST_F(ControllerTest, CtrlF9SendsTheInitialisationAndShowsTheAnswers) {
  sim::SerialAutoEcho(10);
  std::int64_t t0 = NowMs();
  RunCommand(kCtrlF9);
  EXPECT_EQ(SentSince(t0), (Timeline{{0, "*"}, {2000, "\x03"}, {2050, "mo\r"}, {2550, "eas on\r"}}));
  EXPECT_EQ(NowMs() - t0, 3050);
  // The echoes of the printable bytes, each shown by the wait after it.
  EXPECT_EQ(sim::ScreenRow(15).substr(2, 12), "*MOEAS ON   ");
}

TEST_F(ControllerTest, AltF9ResetsWaitsFourSecondsAndInitialises) {
  std::int64_t t0 = NowMs();
  RunCommand(kAltF9);
  EXPECT_EQ(SentSince(t0), (Timeline{{0, "\x03"},
                                     {50, "reset\r"},
                                     {4050, "*"},
                                     {6050, "\x03"},
                                     {6100, "mo\r"},
                                     {6600, "eas on\r"}}));
  EXPECT_GE(NowMs() - t0, 7100);
}

TEST_F(ControllerTest, HostModeAndKissReturnShowWhatArrivesWithin250Ms) {
  struct Case {
    std::uint8_t code;
    std::string bytes;
  };
  for (const Case& c : {Case{kAltH, std::string("\x01OHON\x17")}, Case{kAltK, std::string("\xC0\xFF\xC0")}}) {
    sim::ClearSerialSent();
    plat::ClrScr();
    std::int64_t t0 = NowMs();
    sim::SerialReceiveAt(t0 + 100, "cmd:");
    sim::SerialReceiveAt(t0 + 300, "late");
    RunCommand(c.code);
    EXPECT_EQ(SentSince(t0), (Timeline{{0, c.bytes}})) << int(c.code);
    EXPECT_EQ(NowMs() - t0, 250);
    EXPECT_EQ(sim::ScreenRow(15).substr(2, 6), "cmd:  ") << int(c.code);
    // What comes after the wait stays for the next reader.
    plat::Delay(100);
    EXPECT_EQ(ReadAll(), "late");
  }
}

TEST_F(ControllerTest, ASpeedChangeSendsTheSpeedInWordsPerMinute) {
  struct Case {
    int mode;
    const char* typed;
    std::int16_t cpm;
    const char* line;
  };
  const Case cases[] = {
      {kAsk, "62\r", 60, "msp 12\r"},  {kAsk, "\r", 100, "msp 12\r"},   {kStepUp, "", 245, "msp 50\r"},
      {kStepDown, "", 15, "msp 2\r"}, {kAsk, "249\r", 60, "msp 49\r"}, {kStepUp, "", 250, "msp 50\r"},
  };
  for (const Case& c : cases) {
    sim::ClearSerialSent();
    Settings.cpm = c.cpm;
    sim::Type(c.typed);
    std::int64_t t0 = NowMs();
    SetSpeed(c.mode);
    EXPECT_EQ(SentSince(t0), (Timeline{{0, "\x03"}, {100, c.line}})) << c.typed << " " << c.cpm;
    EXPECT_EQ(NowMs() - t0, 600);
  }
}

TEST_F(ControllerTest, ATransmissionIsOpenedAndClosedWithNoWaitAndTheAnswersDiscarded) {
  EnterSendPane();
  sim::SerialReceive("old");
  std::string before = Screen();
  std::int64_t t0 = NowMs();
  BeginTransmission();
  EXPECT_FALSE(SerialAvailable());
  sim::SerialReceive("X?");
  EndTransmission();
  EXPECT_FALSE(SerialAvailable());
  EXPECT_EQ(SentSince(t0), (Timeline{{0, "x\r\x03r\r"}}));
  EXPECT_EQ(NowMs(), t0);
  EXPECT_EQ(Screen(), before);
}

TEST_F(ControllerTest, ALetterIsSentAsItIsAndCompleteWhenItsUpperCaseEchoComesBack) {
  EnterSendPane();
  sim::SerialReceive("xyz");  // waiting before the character goes out
  std::int64_t t0 = NowMs();
  sim::SerialReceiveAt(t0 + 100, "qa");  // the lower-case byte is not the echo
  sim::SerialReceiveAt(t0 + 200, "A");
  sim::SerialReceiveAt(t0 + 300, "B");
  SendMorse('a');
  EXPECT_EQ(SentSince(t0), (Timeline{{0, "a"}}));
  EXPECT_EQ(NowMs() - t0, 200 + 3 * 104);  // the echo, then the character gap
  EXPECT_EQ(ReadAll(), "B");               // what came after the echo stays
}

TEST_F(ControllerTest, EachCharacterWaitsForItsEchoThenItsGaps) {
  EnterSendPane();
  sim::SerialAutoEcho(50);
  struct Case {
    std::uint8_t ch;
    int gapDots;
  };
  for (Case c : {Case{'a', 3}, Case{'A', 3}, Case{'?', 3}, Case{'z', 3}, Case{' ', 5}, Case{'+', 0}}) {
    for (int spacing : {0, 2}) {
      Settings.spacing = static_cast<std::int16_t>(spacing);
      sim::ClearSerialSent();
      std::int64_t t0 = NowMs();
      SendAndEcho(c.ch);
      EXPECT_EQ(SentSince(t0), (Timeline{{0, std::string(1, static_cast<char>(c.ch))}})) << c.ch;
      EXPECT_GE(NowMs() - t0, 50 + (c.gapDots + spacing) * 104) << c.ch;
      EXPECT_LE(NowMs() - t0, 52 + (c.gapDots + spacing) * 104) << c.ch;
      EXPECT_FALSE(SerialAvailable()) << c.ch;
    }
  }
  EXPECT_EQ(sim::ScreenRow(2).substr(2, 12), "aaAA??zz  ++");
}

TEST_F(ControllerTest, AControllerThatDoesNotEchoIsWaitedForOnceThenTheRunGoesOnAtItsSpeed) {
  EnterSendPane();
  const std::string noEcho = "No echo of \"E\" from the controller; going on.";
  std::int64_t t0 = NowMs();
  SendMorse('e');
  // "e" takes 4 dots at 10 cpm (625 ms each), and the margin.
  EXPECT_EQ(NowMs() - t0, ControllerKeyingMs('E', 625) + kEchoMarginMs + 3 * 104);
  EXPECT_EQ(ControllerKeyingMs('E', 625), 4 * 625);
  EXPECT_EQ(OnScreen(noEcho), 1);
  // While the stall lasts a character waits as long as it takes at the set
  // speed ("t": a dash and the gap after it), and nothing more is written.
  std::int64_t t1 = NowMs();
  SendMorse('t');
  EXPECT_EQ(NowMs() - t1, 6 * 104 + 3 * 104);
  EXPECT_EQ(OnScreen("No echo of"), 1);
  // An echo ends the stall; the next silence is a new one.
  sim::SerialAutoEcho(30);
  std::int64_t t2 = NowMs();
  SendMorse('e');
  EXPECT_LE(NowMs() - t2, 32 + 3 * 104);
  sim::SerialAutoEcho(-1);
  std::int64_t t3 = NowMs();
  SendMorse('e');
  EXPECT_EQ(NowMs() - t3, 4 * 625 + kEchoMarginMs + 3 * 104);
  EXPECT_EQ(OnScreen(noEcho), 2);
  EXPECT_EQ(ControllerKeyingMs('&', 625), 24 * 625);  // 14 dots of elements, 7 between, 3 after
  EXPECT_EQ(ControllerKeyingMs(' ', 100), 700);
  EXPECT_EQ(ControllerKeyingMs('\r', 625), 0);
}

TEST_F(ControllerTest, EscapeAbandonsTheEchoWaitAndIsLeftForTheRun) {
  EnterSendPane();
  std::int64_t t0 = NowMs();
  sim::KeyAt(t0 + 1000, 0x1B, 0x01);
  SendMorse('e');
  EXPECT_EQ(NowMs() - t0, 1000 + 3 * 104);
  EXPECT_EQ(OnScreen("Echo wait abandoned; going on without it."), 1);
  // The Escape still waits: the next character does not wait at all.
  std::int64_t t1 = NowMs();
  SendMorse('e');
  EXPECT_EQ(NowMs() - t1, 3 * 104);
  EXPECT_EQ(OnScreen("Echo wait abandoned"), 1);
  ASSERT_TRUE(plat::KeyPressed());
  EXPECT_EQ(plat::ReadKey(), 0x1B);
}

TEST_F(ControllerTest, WithoutCtsACommandWaitsOnceAndSaysSoOnce) {
  sim::SerialModemLines(2, false, true, true);
  const std::string noCts = "COM2: no CTS; bytes dropped.";
  std::int64_t t0 = NowMs();
  RunCommand(kCtrlF9);
  EXPECT_TRUE(sim::SerialSent().empty());
  EXPECT_EQ(NowMs() - t0, kSerialWriteTimeoutMs + 3050);
  EXPECT_EQ(OnScreen(noCts), 1);
  RunCommand(kCtrlF9);  // a new command gives the line a new chance
  EXPECT_EQ(OnScreen(noCts), 2);
  sim::SerialModemLines(2, true, true, true);
  std::int64_t t1 = NowMs();
  RunCommand(kCtrlF9);
  EXPECT_EQ(SentSince(t1), (Timeline{{0, "*"}, {2000, "\x03"}, {2050, "mo\r"}, {2550, "eas on\r"}}));
}

// ---------------------------------------------------------------- the program

class ControllerProgramTest : public ProgramTest {
 protected:
  // A settings record: 60 cpm, 600 Hz, no spacing, the port flags, the
  // device, hidden text on, the alphabet "e".
  void WriteSettings(std::uint8_t portFlags, std::uint8_t device) {
    std::string cfg = {'\x00', '\x3C', '\x02', '\x58', '\x00', '\x00', static_cast<char>(portFlags),
                       static_cast<char>(device), '\x00', '\x00', '\x01', 'e'};
    WriteFileBytes(dir_ / "ZELTRAN.CFG", cfg);
  }
};

TEST_F(ControllerProgramTest, ATypedLineGoesToTheControllerCharacterByCharacter) {
  WriteSettings(0x12, 3);  // controller on COM2
  bool openAtLogo = true;
  plat::InterruptHandler vectorAtPrompt = nullptr;
  Steps({[&] {
           openAtLogo = SerialState.portOpen || plat::GetVector(0x0B) != nullptr;
           sim::Type("x");
         },
         [&] {
           vectorAtPrompt = plat::GetVector(0x0B);
           sim::SerialAutoEcho(30);
           sim::Extended(kF7);
         },
         [] { sim::Type("Hi\r"); },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(openAtLogo);  // opened only after the main screen
  EXPECT_EQ(vectorAtPrompt, &ReceiveInterrupt);
  EXPECT_EQ(sim::SerialSentText(), "x\rHi\x03r\r");
  const auto& sent = sim::SerialSent();
  ASSERT_EQ(sent.size(), 7u);
  // "H" goes out right after the transmission starts; "i" after the echo of
  // "H" (behind the echo of "x") and the character gap.
  EXPECT_EQ(sent[2].atUs, sent[1].atUs);
  std::int64_t gapUs = sent[3].atUs - sent[2].atUs;
  EXPECT_GE(gapUs, (30 + 312) * 1000);
  EXPECT_LE(gapUs, (33 + 312) * 1000);
  EXPECT_GE(sent[4].atUs - sent[3].atUs, (30 + 312) * 1000);
  // The port is given back at the end.
  EXPECT_FALSE(SerialState.portOpen);
  EXPECT_EQ(plat::GetVector(0x0B), nullptr);
  EXPECT_EQ(plat::PortIn(0x21), 0xB8);
}

TEST_F(ControllerProgramTest, ThePortOfTheSettingsFileIsOpenedAndCtrlBreakClosesIt) {
  WriteSettings(0x0A, 1);  // controller on COM1, the speaker selected
  plat::InterruptHandler vector = nullptr;
  std::uint8_t mask = 0;
  Steps({[] { sim::Type("x"); },
         [&] {
           vector = plat::GetVector(0x0C);
           mask = plat::PortIn(0x21);
           sim::BreakAt(NowMs());
         }});
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(vector, &ReceiveInterrupt);
  EXPECT_EQ(mask, 0xA8);
  EXPECT_EQ(plat::GetVector(0x0C), nullptr);
  EXPECT_EQ(plat::PortIn(0x21), 0xB8);
  EXPECT_FALSE(SerialState.portOpen);
}

TEST_F(ControllerProgramTest, AControllerComOutsideOneToFourOpensNothingAndNothingHangs) {
  for (std::uint8_t flags : {std::uint8_t{0x02}, std::uint8_t{0x3A}}) {  // COM 0 and COM 7
    sim::Reset();
    WriteSettings(flags, 3);
    Steps({[] { sim::Type("x"); }, [] { sim::Extended(kF7); }, [] { sim::Type("ee\r"); },
           [] { sim::Extended(kF10); }});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(StepsDone(), 4u);
    EXPECT_TRUE(sim::SerialSent().empty());
    EXPECT_EQ(plat::PortIn(0x21), 0xB8);
  }
}

}  // namespace
