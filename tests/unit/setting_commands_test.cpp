// SPDX-License-Identifier: GPL-3.0-or-later
// The setting commands from the keyboard and from clicks on the status
// panel, and the numeric line input they share.
#include <gtest/gtest.h>

#include "app/command_loop.h"
#include "app/setting_commands.h"
#include "core/read_number.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/port_models.h"
#include "platform/scan_codes.h"
#include "program_fixture.h"

namespace sim = plat::sim;

namespace {

using scan::kF10;

std::int64_t NowMs() { return sim::NowUs() / 1000; }

// The command pane's lines, trailing blanks removed.
std::vector<std::string> PaneLines() {
  std::vector<std::string> lines;
  for (int r = 15; r <= 24; ++r) {
    std::string s = sim::ScreenRow(r).substr(2, 42);
    s.erase(s.find_last_not_of(' ') + 1);
    lines.push_back(s);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------- ReadNumber

struct NumberCase {
  const char* line;
  int expected;
};

TEST(ReadNumberTest, ParsesTheLineOrGivesZero) {
  const NumberCase cases[] = {
      {"", 0},           {"   ", 0},          {"12 ", 0},        {"  12", 12},
      {"-5", -5},        {"$ff", 255},        {"$FFFF", -1},     {"70000", 4464},
      {"2147483648", 0}, {"$100000000", 0},   {"+7", 7},         {"1a", 0},
      // the limits themselves, and the low 16 bits as a signed number
      {"2147483647", -1}, {"$FFFFFFFF", -1},  {"32767", 32767},  {"32768", -32768},
      {"-32768", -32768}, {"65536", 0},       {"-70000", -4464}, {"$aBc", 2748},
      // a sign applies to hexadecimal too; a sign or "$" alone is nothing
      {"-$10", -16},     {"$", 0},            {"+", 0},          {"-", 0},
      {"+-5", 0},        {"- 5", 0},          {" -5", -5},       {"1 2", 0},
      {"$g", 0},         {"0x10", 0},         {"007", 7},        {"12\r", 0},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(ParseNumber(c.line), c.expected) << '"' << c.line << '"';
}

TEST(ReadNumberTest, ReadsOneEchoedLineAndMovesToTheNextLine) {
  sim::Reset();
  sim::Type("  $1F\r9\r");
  EXPECT_EQ(ReadNumber(), 31);
  EXPECT_EQ(sim::ScreenRow(1).substr(0, 6), "  $1F ");
  EXPECT_EQ(plat::WhereX(), 1);
  EXPECT_EQ(plat::WhereY(), 2);
  EXPECT_EQ(ReadNumber(), 9);  // the next line stays queued for the next read
}

// ------------------------------------------------------ the four step commands

enum class Field { Speed, Tone, Spacing, Device };

int Get(Field f) {
  switch (f) {
    case Field::Speed: return Settings.cpm;
    case Field::Tone: return Settings.toneHz;
    case Field::Spacing: return Settings.spacing;
    case Field::Device: return Settings.device;
  }
  return 0;
}

void Set(Field f, int v) {
  auto s = static_cast<std::int16_t>(v);
  switch (f) {
    case Field::Speed: Settings.cpm = s; Settings.dotMs = DeriveDotMs(s); break;
    case Field::Tone: Settings.toneHz = s; break;
    case Field::Spacing: Settings.spacing = s; break;
    case Field::Device: Settings.device = s; break;
  }
}

// The status-panel cell (from 0) whose left click stands for each key.
struct Cell {
  int col, row;
};
Cell CellOfKey(std::uint8_t key) {
  switch (key) {
    case 80: return {53, 15};   // speed down: left end
    case 60: return {60, 15};   // speed: middle
    case 72: return {74, 15};   // speed up: right end
    case 81: return {53, 16};
    case 105: return {60, 16};
    case 73: return {74, 16};
    case 75: return {53, 17};
    case 104: return {60, 17};
    case 77: return {74, 17};
    case 115: return {53, 18};
    case 67: return {60, 18};
    case 116: return {70, 18};
  }
  ADD_FAILURE() << "no region for key " << int(key);
  return {0, 0};
}

struct StepCase {
  const char* what;
  Field field;
  int start;
  std::uint8_t key;
  const char* typed;   // the answer to the prompt of an ask key; nullptr for a step
  int expected;
  const char* notice;  // "" when none is written
  std::uint16_t soundCard = 0;
};

const StepCase kStepCases[] = {
    // speed
    {"Up at 250", Field::Speed, 250, 72, nullptr, 250, "<46> 250 cpm."},
    {"Up at 245", Field::Speed, 245, 72, nullptr, 250, ""},
    {"Up at 60", Field::Speed, 60, 72, nullptr, 65, ""},
    {"Down at 10", Field::Speed, 10, 80, nullptr, 10, "<47> 10."},
    {"Down at 15", Field::Speed, 15, 80, nullptr, 10, ""},
    {"Down at 5 reaches 0: the default", Field::Speed, 5, 80, nullptr, 60, ""},
    {"F2 empty", Field::Speed, 125, 60, "", 60, ""},
    {"F2 7", Field::Speed, 125, 60, "7", 10, "<47> 10."},
    {"F2 $64", Field::Speed, 60, 60, "$64", 100, ""},
    {"F2 300", Field::Speed, 60, 60, "300", 250, "<46> 250 cpm."},
    {"F2 -5", Field::Speed, 60, 60, "-5", 10, "<47> 10."},
    {"F2 letters", Field::Speed, 125, 60, "fast", 60, ""},
    // tone
    {"PgUp at 10000", Field::Tone, 10000, 73, nullptr, 10000, "<46> 10000 Hz."},
    {"PgUp at 9950", Field::Tone, 9950, 73, nullptr, 10000, ""},
    {"PgUp at 9990", Field::Tone, 9990, 73, nullptr, 10000, "<46> 10000 Hz."},
    {"PgUp at 600", Field::Tone, 600, 73, nullptr, 650, ""},
    {"PgDn at 50", Field::Tone, 50, 81, nullptr, 50, "<47> 50 Hz."},
    {"PgDn at 100", Field::Tone, 100, 81, nullptr, 50, ""},
    {"PgDn at 70", Field::Tone, 70, 81, nullptr, 50, "<47> 50 Hz."},
    {"Alt-F2 0 keeps the tone", Field::Tone, 700, 105, "0", 700, ""},
    {"Alt-F2 empty keeps the tone", Field::Tone, 700, 105, "", 700, ""},
    {"Alt-F2 20000", Field::Tone, 700, 105, "20000", 10000, "<46> 10000 Hz."},
    {"Alt-F2 20", Field::Tone, 700, 105, "20", 50, "<47> 50 Hz."},
    {"Alt-F2 800", Field::Tone, 700, 105, "800", 800, ""},
    // spacing
    {"Left at 0", Field::Spacing, 0, 75, nullptr, 0, "<47> 0 dots."},
    {"Left at 1", Field::Spacing, 1, 75, nullptr, 0, ""},
    {"Right at 30", Field::Spacing, 30, 77, nullptr, 30, "<46> 30 dots."},
    {"Right at 3", Field::Spacing, 3, 77, nullptr, 4, ""},
    {"Alt-F1 31", Field::Spacing, 0, 104, "31", 30, "<46> 30 dots."},
    {"Alt-F1 -1", Field::Spacing, 5, 104, "-1", 0, "<47> 0 dots."},
    {"Alt-F1 empty", Field::Spacing, 5, 104, "", 0, ""},
    {"Alt-F1 12", Field::Spacing, 0, 104, "12", 12, ""},
    // output device (no keyer driver resident in these cases)
    {"Ctrl-Right at 6", Field::Device, 6, 116, nullptr, 1, ""},
    {"Ctrl-Left at 1", Field::Device, 1, 115, nullptr, 1, ""},
    {"Ctrl-Right at 1", Field::Device, 1, 116, nullptr, 2, ""},
    {"Ctrl-Left at 3", Field::Device, 3, 115, nullptr, 2, ""},
    {"Ctrl-Right at 4, no keyer", Field::Device, 4, 116, nullptr, 4, "<53>"},
    {"Ctrl-Left at 6, no keyer", Field::Device, 6, 115, nullptr, 6, "<53>", 0x220},
    {"Ctrl-Right at 5, no card", Field::Device, 5, 116, nullptr, 1, ""},
    {"Ctrl-Right at 5, card at 220h", Field::Device, 5, 116, nullptr, 6, "", 0x220},
    {"F9 empty", Field::Device, 3, 67, "", 1, ""},
    {"F9 3", Field::Device, 1, 67, "3", 3, ""},
    {"F9 7", Field::Device, 3, 67, "7", 1, ""},
    {"F9 5, no keyer: the device before stays", Field::Device, 3, 67, "5", 3, "<53>"},
    {"F9 -2", Field::Device, 3, 67, "-2", 1, ""},
    {"F9 6, no card", Field::Device, 2, 67, "6", 1, ""},
    {"F9 6, card at 240h", Field::Device, 2, 67, "6", 6, "", 0x240},
    {"F9 6, card at 260h", Field::Device, 2, 67, "6", 6, "", 0x260},
};

class SettingCommandsTest : public ProgramTest {};

struct StepResult {
  int value = -1;
  int dotMs = -1;
  std::string pane;
  std::int64_t elapsedMs = -1;  // from the key or click to the next prompt
  std::vector<sim::ToneEvent> tones;
};

TEST_F(SettingCommandsTest, StepCommandsClampAndAnnounceByKeyAndByClick) {
  for (bool byClick : {false, true}) {
    for (const StepCase& c : kStepCases) {
      SCOPED_TRACE(std::string(c.what) + (byClick ? " (click)" : " (key)"));
      sim::Reset();
      if (c.soundCard) plat::SetSoundCardBase(c.soundCard);
      StepResult r;
      std::int64_t at = -1;
      std::vector<std::function<void()>> steps;
      steps.push_back([] { sim::Type("x"); });
      steps.push_back([&] {
        Set(c.field, c.start);
        sim::ClearTones();
        at = NowMs();
        if (byClick) {
          Cell cell = CellOfKey(c.key);
          sim::Click(cell.col, cell.row);
        } else {
          sim::Extended(c.key);
        }
      });
      if (c.typed) steps.push_back([&] { sim::Type(std::string(c.typed) + "\r"); });
      steps.push_back([&] {
        r.elapsedMs = NowMs() - at;
        r.value = Get(c.field);
        r.dotMs = Settings.dotMs;
        r.pane = Joined(PaneLines());
        r.tones = sim::Tones();
        sim::Extended(kF10);
      });
      Steps(steps);
      ASSERT_EQ(Run(), 0);
      ASSERT_EQ(StepsDone(), steps.size());

      EXPECT_EQ(r.value, c.expected);
      if (c.field == Field::Speed) {
        EXPECT_EQ(r.dotMs, DeriveDotMs(static_cast<std::int16_t>(c.expected)));
      }
      // The notice is written once, on a line of its own (after the prompt
      // ":" when nothing was asked), and no other notice is.
      int notices = Count(r.pane, "<46>") + Count(r.pane, "<47>") + Count(r.pane, "<53>");
      if (*c.notice) {
        EXPECT_EQ(notices, 1) << r.pane;
        EXPECT_TRUE(r.pane.find("\n" + std::string(c.notice) + "\n") != std::string::npos ||
                    r.pane.find("\n:" + std::string(c.notice) + "\n") != std::string::npos)
            << r.pane;
      } else {
        EXPECT_EQ(notices, 0) << r.pane;
      }
      // Every tone command ends with the 150 ms test tone at the new tone,
      // and no other command sounds anything.
      if (c.field == Field::Tone) {
        ASSERT_EQ(r.tones.size(), 2u);
        EXPECT_EQ(r.tones[0].kind, sim::ToneEvent::SpeakerOn);
        EXPECT_EQ(r.tones[0].hz, c.expected);
        EXPECT_EQ(r.tones[1].kind, sim::ToneEvent::SpeakerOff);
        EXPECT_EQ(r.tones[1].atUs - r.tones[0].atUs, 150000);
      } else {
        EXPECT_TRUE(r.tones.empty());
      }
      // A click leaves its button down while the command ends, so the
      // pointer pause is waited; a key waits nothing (but the test tone).
      if (!c.typed) {
        int pause = c.field == Field::Tone     ? 150
                    : !byClick                 ? 0
                    : c.field == Field::Device ? 250
                                               : 200;
        EXPECT_EQ(r.elapsedMs, pause);
      }
    }
  }
}

TEST_F(SettingCommandsTest, AnAskedValueIsEchoedAndFollowedByAnEmptyLine) {
  std::vector<std::string> pane;
  Steps({[] { sim::Type("x"); },
         [] { sim::Extended(60); },
         [] { sim::Type("7\r"); },
         [&] {
           pane = PaneLines();
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  // Start-up: an empty line and message 2; then the prompt with the answer,
  // the line end of the command, the notice and the next prompt.
  std::vector<std::string> expected = {"", "<2>", "", ":<49>7", "", "<47> 10.", "", ":", "", ""};
  EXPECT_EQ(pane, expected);
}

TEST_F(SettingCommandsTest, TheDevicePromptHasTwoLines) {
  std::vector<std::string> pane;
  Steps({[] { sim::Type("x"); },
         [] { sim::Extended(67); },
         [] { sim::Type("4\r"); },
         [&] {
           pane = PaneLines();
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  std::vector<std::string> expected = {"", "<2>", "", ":<51>", "<52>4", "", "", ":", "", ""};
  EXPECT_EQ(pane, expected);
  EXPECT_EQ(Settings.device, 4);
}

// Holding the left button on a region repeats the step at the pointer
// pause, since the loop maps the held button again on its next pass.
struct HoldCase {
  const char* what;
  Field field;
  int start;
  Cell cell;
  int releaseAfterMs;
  int expected;
  std::int64_t endMs;  // from the press to the prompt after the last step
};

TEST_F(SettingCommandsTest, AHeldButtonRepeatsTheStepAtThePause) {
  const HoldCase cases[] = {
      // steps at 0, 200, 400, 600 and 800 ms; the release at 1000 is seen
      // when the last pause ends, one ms later only after a sixth step
      {"speed up", Field::Speed, 60, {74, 15}, 1000, 85, 1000},
      {"speed up, released at 1001", Field::Speed, 60, {74, 15}, 1001, 90, 1200},
      {"speed down", Field::Speed, 60, {53, 15}, 1000, 35, 1000},
      {"spacing up", Field::Spacing, 0, {74, 17}, 1000, 5, 1000},
      {"spacing down", Field::Spacing, 10, {53, 17}, 401, 7, 600},
      // the device pause is 250 ms: steps at 0, 250, 500 and 750
      {"device up", Field::Device, 1, {70, 18}, 700, 4, 750},
      {"device down", Field::Device, 4, {53, 18}, 1000, 1, 1000},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Reset();
    int value = -1;
    std::int64_t at = -1, end = -1;
    Steps({[] { sim::Type("x"); },
           [&] {
             Set(c.field, c.start);
             at = NowMs();
             sim::Mouse(1, c.cell.col, c.cell.row);
             sim::MouseAt(at + c.releaseAfterMs, 0, c.cell.col, c.cell.row);
           },
           [&] {
             end = NowMs() - at;
             value = Get(c.field);
             sim::Extended(kF10);
           }});
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(end, c.endMs);
  }
}

TEST_F(SettingCommandsTest, AHeldToneRegionRepeatsAtTheTestTone) {
  std::int64_t at = -1;
  Steps({[] { sim::Type("x"); },
         [&] {
           at = NowMs();
           sim::Mouse(1, 74, 16);
           sim::MouseAt(at + 1000, 0, 74, 16);
         },
         [] { sim::Extended(kF10); }});
  ASSERT_EQ(Run(), 0);
  // Tones at 0, 150, ... 900 ms, each 150 ms long and back to back: no
  // pointer pause after a tone command.
  const auto& tones = sim::Tones();
  ASSERT_EQ(tones.size(), 14u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(tones[2 * i].kind, sim::ToneEvent::SpeakerOn);
    EXPECT_EQ(tones[2 * i].hz, 650 + 50 * static_cast<int>(i));
    EXPECT_EQ(tones[2 * i].atUs, (at + 150 * static_cast<std::int64_t>(i)) * 1000);
    EXPECT_EQ(tones[2 * i + 1].atUs - tones[2 * i].atUs, 150000);
  }
  EXPECT_EQ(Settings.toneHz, 950);
}

TEST_F(SettingCommandsTest, AHeldDeviceRegionWithoutKeyerRepeatsTheRefusalEvery250Ms) {
  std::int64_t at = -1;
  std::string pane;
  Steps({[] { sim::Type("x"); },
         [&] {
           Settings.device = 4;
           at = NowMs();
           sim::Mouse(1, 70, 18);
           sim::MouseAt(at + 1000, 0, 70, 18);
         },
         [&] {
           pane = Joined(PaneLines());
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  const auto& calls = sim::KeyerCalls();
  ASSERT_EQ(calls.size(), 4u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].fn, 0x00);
    EXPECT_EQ(calls[i].atUs, (at + 250 * static_cast<std::int64_t>(i)) * 1000);
  }
  EXPECT_EQ(Settings.device, 4);
  EXPECT_EQ(Count(pane, "<53>"), 4) << pane;
}

// ------------------------------------------------------------ device 5 and 6

struct KeyerTextCase {
  const char* what;
  std::string info;
  std::string shown;  // what follows message 54
  bool lineEnd;       // the text was cut at 256 characters and its line ended
};

TEST_F(SettingCommandsTest, TheKeyerDriverIsCheckedAndItsTextShownUpToTheDollar) {
  const KeyerTextCase cases[] = {
      {"short text", "Sim keyer 1.0$ not shown", "Sim keyer 1.0", false},
      {"empty text", "$", "", false},
      {"255 characters", std::string(255, 'x') + "$", std::string(255, 'x'), false},
      {"256 characters, then $", std::string(256, 'x') + "$", std::string(256, 'x'), true},
      {"no $ at all", std::string(300, 'x'), std::string(256, 'x'), true},
  };
  for (const KeyerTextCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Reset();
    sim::SetKeyer(true, 0, c.info);
    std::vector<std::string> pane;
    Steps({[] { sim::Type("x"); },
           [] {
             Settings.device = 4;
             sim::Extended(116);
           },
           [&] {
             pane = PaneLines();
             sim::Extended(kF10);
           }});
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Settings.device, 5);
    const auto& calls = sim::KeyerCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].fn, 0x00);
    EXPECT_EQ(calls[1].fn, 0x01);
    // The text after ":<54>" as the pane shows it, wrapped at 42 columns,
    // then what follows it.
    std::string flow;
    std::size_t i = 0;
    while (i < pane.size() && pane[i].rfind(":<54>", 0) != 0) ++i;
    ASSERT_LT(i, pane.size()) << Joined(pane);
    std::size_t last = i;
    flow = pane[i].substr(5);
    while (last + 1 < pane.size() && !pane[last + 1].empty() && pane[last + 1][0] == 'x') flow += pane[++last];
    EXPECT_EQ(flow, c.shown);
    ASSERT_LT(last + (c.lineEnd ? 2 : 1), pane.size()) << Joined(pane);
    // Without a line end the next prompt follows on the next line; with one
    // an empty line comes first.
    if (c.lineEnd) {
      EXPECT_EQ(pane[last + 1], "");
      EXPECT_EQ(pane[last + 2], ":");
    } else {
      EXPECT_EQ(pane[last + 1], ":");
    }
  }
}

TEST_F(SettingCommandsTest, TheKeyerTextEndsTheCommandWithoutAPause) {
  // A held click on the device's right end: 4 gives 5 with the driver's
  // text and no pause, so the held button at once steps on to 6, which
  // without a card falls back to 1 and then pauses until the release.
  sim::SetKeyer(true, 0, "k$");
  std::int64_t at = -1, end = -1;
  Steps({[] { sim::Type("x"); },
         [&] {
           Settings.device = 4;
           at = NowMs();
           sim::Mouse(1, 70, 18);
           sim::MouseAt(at + 100, 0, 70, 18);
         },
         [&] {
           end = NowMs() - at;
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Settings.device, 1);
  EXPECT_EQ(end, 250);
}

TEST_F(SettingCommandsTest, ACardFoundForDevice6IsProbedAgainEachTime) {
  // A card at 240h is found at start-up and again by the device command; a
  // card that has gone by the second selection leaves device 1.
  plat::SetSoundCardBase(0x240);
  std::vector<int> devices;
  std::string pane;
  Steps({[] { sim::Type("x"); },
         [] { sim::Extended(67); },
         [] { sim::Type("6\r"); },
         [&] {
           devices.push_back(Settings.device);
           plat::SetSoundCardBase(0);
           sim::Extended(67);
         },
         [] { sim::Type("6\r"); },
         [&] {
           devices.push_back(Settings.device);
           pane = Joined(PaneLines());
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(devices, (std::vector<int>{6, 1}));
  EXPECT_EQ(Count(pane, "<4"), 0) << pane;  // no notice either time
}

// ----------------------------------------------------- the other commands

TEST_F(SettingCommandsTest, HomeSoundsTheSpeakerWhateverTheDevice) {
  sim::SetKeyer(true);
  std::int64_t at = -1;
  Steps({[] { sim::Type("x"); },
         [&] {
           Settings.device = 4;
           Settings.toneHz = 700;
           sim::ClearTones();
           at = NowMs();
           sim::Extended(71);
         },
         [&] {
           Settings.device = 5;
           sim::Extended(71);
         },
         [] { sim::Extended(kF10); }});
  ASSERT_EQ(Run(), 0);
  const auto& tones = sim::Tones();
  ASSERT_EQ(tones.size(), 4u);
  EXPECT_EQ(tones[0].kind, sim::ToneEvent::SpeakerOn);
  EXPECT_EQ(tones[0].hz, 700);
  EXPECT_EQ(tones[0].atUs, at * 1000);
  EXPECT_EQ(tones[1].kind, sim::ToneEvent::SpeakerOff);
  EXPECT_EQ(tones[1].atUs, (at + 150) * 1000);
  EXPECT_EQ(tones[2].kind, sim::ToneEvent::SpeakerOn);
  EXPECT_EQ(tones[3].atUs - tones[2].atUs, 150000);
  EXPECT_TRUE(sim::LineChanges().empty());
  EXPECT_TRUE(sim::KeyerCalls().empty());
}

struct PortsCase {
  const char* answers;  // the three answers, each ended by CR
  std::uint16_t dacPort, keyingPort;
  int controllerCom;
  const char* shownAfter;  // the first line of a second Shift-F10
};

TEST_F(SettingCommandsTest, SetPortsShowsAsksAndKeepsSettingsOnOtherAnswers) {
  const PortsCase cases[] = {
      {"3\r0\r0\r", 0x378, 0x2F8, 2, ":<65>2<66>2<67>1"},
      {"\r5\r-1\r", 0x378, 0x2F8, 2, ":<65>2<66>2<67>1"},
      {"x\r\r9\r", 0x378, 0x2F8, 2, ":<65>2<66>2<67>1"},
      {"2\r4\r1\r", 0x278, 0x2E8, 1, ":<65>1<66>4<67>2"},
      {"1\r1\r4\r", 0x378, 0x3F8, 4, ":<65>4<66>1<67>1"},
      {"$2\r+3\r3\r", 0x278, 0x3E8, 3, ":<65>3<66>3<67>2"},
  };
  for (const PortsCase& c : cases) {
    SCOPED_TRACE(c.answers);
    sim::Reset();
    std::vector<std::string> first, second;
    Steps({[] { sim::Type("x"); },
           [&] {
             sim::Extended(93);
             sim::Type(c.answers);
           },
           [&] {
             first = PaneLines();
             sim::Extended(93);
           },
           [&] {
             second = PaneLines();
             sim::Type("\r\r\r");
           },
           [] { sim::Extended(kF10); }});
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Settings.dacPort, c.dacPort);
    EXPECT_EQ(Settings.keyingPort, c.keyingPort);
    EXPECT_EQ(Settings.controllerCom, c.controllerCom);
    // The first run from the defaults: the line of the current ports, an
    // empty line, then the three questions with their answers.
    std::string ans = c.answers;
    std::vector<std::string> typed;
    for (std::size_t p = 0, q; (q = ans.find('\r', p)) != std::string::npos; p = q + 1)
      typed.push_back(ans.substr(p, q - p));
    std::vector<std::string> expected = {":<65>2<66>2<67>1", "",
                                         "<68>" + typed[0], "<69>" + typed[1],
                                         "<70>" + typed[2]};
    EXPECT_EQ(std::vector<std::string>(first.begin() + 3, first.begin() + 8), expected);
    // The second shows the settings now in force; it waits for its first
    // answer on the bottom line of the scrolled pane.
    EXPECT_EQ(second[7], c.shownAfter);
    EXPECT_EQ(second[9], "<68>");
  }
}

TEST_F(SettingCommandsTest, AltLAndAlt0SwitchTheirFlagsBackAndForth) {
  std::vector<std::string> afterFirst, afterSecond, afterPaddle;
  bool hideAfterFirst = true, paddleAfterFirst = false;
  Steps({[] { sim::Type("x"); },
         [] { sim::Extended(38); },
         [&] {
           hideAfterFirst = Settings.hideText;
           afterFirst = PaneLines();
           sim::Extended(38);
         },
         [&] {
           afterSecond = PaneLines();
           sim::Extended(129);
         },
         [&] {
           paddleAfterFirst = Settings.paddle;
           sim::Extended(129);
         },
         [&] {
           afterPaddle = PaneLines();
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  // From the default (hidden text on): "+" and off, then "-" and on, with
  // no line end after either.
  EXPECT_FALSE(hideAfterFirst);
  EXPECT_TRUE(Settings.hideText);
  EXPECT_EQ(afterFirst[3], ":+");
  EXPECT_EQ(afterFirst[4], ":");
  EXPECT_EQ(afterSecond[4], ":-");
  EXPECT_EQ(afterSecond[5], ":");
  // Paddle: message 63 when switched on, 64 when off, each with a line end.
  EXPECT_TRUE(paddleAfterFirst);
  EXPECT_FALSE(Settings.paddle);
  std::vector<std::string> tail(afterPaddle.end() - 5, afterPaddle.end());
  EXPECT_EQ(tail, (std::vector<std::string>{":<63>", "", ":<64>", "", ":"}));
}

}  // namespace
