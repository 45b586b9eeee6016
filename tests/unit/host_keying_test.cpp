// SPDX-License-Identifier: GPL-3.0-or-later
// Zeltran as a logging program's keyer, on the simulated PC: the timing of
// the keyer's settings, the two protocols read byte by byte and request by
// request, and the keying at the prompt on the virtual clock (every edge
// at its exact time, the PTT lead and tail around it, the status and echo
// the host is sent), also through the whole program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host_link_texts.h"
#include "core/catalogue.h"
#include "core/settings.h"
#include "morse/sound_card.h"
#include "platform/port_models.h"
#include "morse/tone_output.h"
#include "platform/keyboard.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "screen/screen.h"
#include "training/host_keying.h"
#include "training/keyer_server_protocol.h"
#include "training/winkeyer_protocol.h"

namespace sim = plat::sim;

// Found by the test's printer beside the record.
void PrintTo(const MarkTiming& t, std::ostream* os) {
  *os << "{dot " << t.dotMs << ", dash " << t.dashMs << ", gap " << t.gapMs << ", char +" << t.characterGapMs
      << ", word +" << t.wordGapMs << "}";
}

namespace {

// ---------------------------------------------------------------- timing

struct TimingCase {
  const char* name;
  int wpm, weight, ratio, farnsworth, comp;
  bool contest;
  MarkTiming expected;
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class Timing : public ::testing::TestWithParam<TimingCase> {};

TEST_P(Timing, MarksAndGapsInWholeMilliseconds) {
  const TimingCase& c = GetParam();
  EXPECT_EQ(TimingFor(c.wpm, c.weight, c.ratio, c.farnsworth, c.comp, c.contest), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keyer, Timing,
    ::testing::Values(
        TimingCase{"Standard20Wpm", 20, 50, 50, 0, 0, false, {60, 180, 60, 120, 240}},
        TimingCase{"Standard25Wpm", 25, 50, 50, 0, 0, false, {48, 144, 48, 96, 192}},
        // Weight 60: a fifth of a dot moves from every gap to its mark.
        TimingCase{"Weight60", 20, 60, 50, 0, 0, false, {72, 192, 48, 132, 240}},
        TimingCase{"Weight40", 20, 40, 50, 0, 0, false, {48, 168, 72, 108, 240}},
        TimingCase{"RatioFourToOne", 20, 50, 66, 0, 0, false, {60, 238, 60, 120, 240}},
        TimingCase{"RatioTwoToOne", 20, 50, 33, 0, 0, false, {60, 119, 60, 120, 240}},
        TimingCase{"KeyCompensation", 20, 50, 50, 0, 5, false, {65, 185, 55, 125, 240}},
        TimingCase{"ContestWordGap", 20, 50, 50, 0, 0, true, {60, 180, 60, 120, 180}},
        // Farnsworth 10 at 20: PARIS (31 dots of elements and their gaps)
        // and its 19 dots of spacing take 6 s: 4140 ms of spacing, 3/19
        // after each character, 7/19 after the word.
        TimingCase{"Farnsworth10At20", 20, 50, 50, 10, 0, false, {60, 180, 60, 594, 872}},
        TimingCase{"FarnsworthNotBelowTheSpeedIsOff", 20, 50, 50, 25, 0, false, {60, 180, 60, 120, 240}}),
    [](const auto& p) { return std::string(p.param.name); });

// The Farnsworth gaps give the overall speed asked for, over a PARIS.
TEST(Timing, FarnsworthParisTakesTheOverallSpeedsTime) {
  for (int overall : {5, 10, 15, 18}) {
    const MarkTiming t = TimingFor(20, 50, 50, overall, 0, false);
    // PARIS: 14 marks' worth of dots (10 dots and 4 dashes... 31 dots with
    // the gaps after each element), then 4 character gaps and a word gap.
    const int paris = 10 * t.dotMs + 4 * t.dashMs + 14 * t.gapMs + 5 * t.characterGapMs + t.wordGapMs;
    EXPECT_NEAR(paris, 60000 / overall, 5) << overall;
  }
}

// ---------------------------------------------------------------- WinKeyer

struct WinkeyerCase {
  const char* name;
  std::string bytes;
  std::string reply;
  std::vector<WinkeyerItem> buffer;
  std::size_t bufferBytes;
};
void PrintTo(const WinkeyerCase& c, std::ostream* os) { *os << c.name; }

class WinkeyerBytes : public ::testing::TestWithParam<WinkeyerCase> {};

// The bytes read one at a time: what the keyer answers and what its buffer
// then holds.
TEST_P(WinkeyerBytes, AnswerAndBuffer) {
  const WinkeyerCase& c = GetParam();
  WinkeyerState k;
  std::string reply;
  for (char b : c.bytes) WinkeyerTake(k, static_cast<std::uint8_t>(b), false, 12, reply);
  EXPECT_EQ(reply, c.reply);
  EXPECT_EQ(std::vector<WinkeyerItem>(k.buffer.begin(), k.buffer.end()), c.buffer);
  EXPECT_EQ(k.bufferBytes, c.bufferBytes);
}

const std::string kOpen("\x00\x02", 2);
WinkeyerItem Char(char c) { return {WinkeyerItem::kChar, static_cast<std::uint8_t>(c), 0, 1}; }

INSTANTIATE_TEST_SUITE_P(
    Protocol, WinkeyerBytes,
    ::testing::Values(
        WinkeyerCase{"TextBeforeHostOpenIsDropped", "AB" + kOpen + "C", "\x17", {Char('C')}, 1},
        WinkeyerCase{"CommandsBeforeHostOpenAreNotTaken", std::string("\x15\x07", 2) + kOpen, "\x17", {}, 0},
        WinkeyerCase{"MergeAndBufferedCommandsKeepTheirPlace",
                     kOpen + "A" + std::string("\x1b" "AR" "\x1c\x1e" "B" "\x1e", 7),
                     "\x17",
                     {Char('A'), {WinkeyerItem::kMerge, 'A', 'R', 3}, {WinkeyerItem::kSpeed, 30, 0, 2}, Char('B'),
                      {WinkeyerItem::kCancelSpeed, 0, 0, 1}},
                     8},
        WinkeyerCase{"BufferedSpeedIsClamped", kOpen + std::string("\x1c\x02", 2), "\x17",
                     {{WinkeyerItem::kSpeed, 5, 0, 2}}, 2},
        WinkeyerCase{"BackspaceTakesTheLastCharacter", kOpen + "AB\x08", "\x17", {Char('A')}, 1},
        WinkeyerCase{"ClearBufferEmptiesIt", kOpen + "ABC\x0A" "D", "\x17", {Char('D')}, 1},
        WinkeyerCase{"HighBytesAreNoText", kOpen + "\x80\xFF" "E", "\x17", {Char('E')}, 1},
        WinkeyerCase{"ThePointerCommandTakesItsPosition", kOpen + std::string("\x16\x01\x45", 3) + "F", "\x17",
                     {Char('F')}, 1},
        WinkeyerCase{"AnEepromLoadTakesItsBytes", kOpen + std::string("\x00\x0D", 2) + std::string(256, 'X') + "G",
                     "\x17", {Char('G')}, 1},
        WinkeyerCase{"TextPastAFullBufferIsLost", kOpen + std::string(130, 'E'), "\x17",
                     std::vector<WinkeyerItem>(128, Char('E')), 128},
        WinkeyerCase{"HostCloseDropsTheBuffer", kOpen + "AB" + std::string("\x00\x03", 2) + "C", "\x17", {}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// XOFF from the 86th byte of a 128-byte buffer on, and the status bits
// for busy and key down (WinKeyer 1 mode only, where bit 3 is no
// push-button flag).
TEST(WinkeyerStatusByte, XoffBusyAndKeyDown) {
  WinkeyerState k;
  std::string reply;
  for (char b : kOpen) WinkeyerTake(k, static_cast<std::uint8_t>(b), false, 12, reply);
  for (int i = 0; i < 85; ++i) WinkeyerTake(k, 'E', false, 12, reply);
  EXPECT_EQ(WinkeyerStatus(k, false), 0xC0);
  WinkeyerTake(k, 'E', false, 12, reply);
  EXPECT_EQ(WinkeyerStatus(k, false), 0xC1);
  EXPECT_EQ(WinkeyerStatus(k, true), 0xC5);
  TakeWinkeyerItem(k);
  EXPECT_EQ(WinkeyerStatus(k, true), 0xC4);
  for (char b : std::string("\x0B\x01", 2)) WinkeyerTake(k, static_cast<std::uint8_t>(b), false, 12, reply);
  EXPECT_EQ(WinkeyerStatus(k, true), 0xCC);
  for (char b : std::string("\x00\x0B", 2)) WinkeyerTake(k, static_cast<std::uint8_t>(b), false, 12, reply);
  EXPECT_EQ(WinkeyerStatus(k, true), 0xC4);
}

// ---------------------------------------------------------------- keyer server

struct ServerCase {
  const char* name;
  std::vector<std::string> datagrams;
  std::vector<ServerMessage> queue;
  ServerParams params;
};
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class ServerRequests : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerRequests, QueueAndSettings) {
  const ServerCase& c = GetParam();
  ServerState s;
  for (const std::string& d : c.datagrams) ServerTake(s, d);
  EXPECT_EQ(std::vector<ServerMessage>(s.queue.begin(), s.queue.end()), c.queue);
  EXPECT_EQ(s.params, c.params);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, ServerRequests,
    ::testing::Values(
        ServerCase{"TextIsQueued", {"CQ TEST", "DE ZL"}, {{"CQ TEST", ""}, {"DE ZL", ""}}, {}},
        ServerCase{"ReplyRequestGoesWithTheNextTextOnly", {"\x1bh" "7", "A", "B"}, {{"A", "h7\r\n"}, {"B", ""}}, {}},
        ServerCase{"CaretAsksForTheTextBack", {"TU^"}, {{"TU", "TU\r\n"}}, {}},
        ServerCase{"LineEndsAreNoText", {"5NN\r\n"}, {{"5NN", ""}}, {}},
        ServerCase{"Settings",
                   {"\x1b" "2" "30", "\x1b" "7" "-20", "\x1b" "3" "700", "\x1b" "d" "40"},
                   {},
                   {30, -20, 700, 40}},
        ServerCase{"ValuesOutOfRangeOrNotNumbersAreIgnored",
                   {"\x1b" "2" "3", "\x1b" "2" "61", "\x1b" "2" "2x", "\x1b" "7" "51", "\x1b" "d" "51"}, {}, {}},
        ServerCase{"ResetBringsTheDefaultsBack", {"\x1b" "2" "40", "\x1b" "0"}, {}, {}},
        ServerCase{"AbortDropsTheQueue", {"A", "B", "\x1b" "4", "C"}, {{"C", ""}}, {}},
        ServerCase{"ExitAndTheOtherSettingsAreIgnored",
                   {"\x1b" "5", "\x1b" "8" "1", "\x1b" "f" "a", "\x1b" "g" "50"},
                   {},
                   {}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- keying

// A DTR or RTS interval on device 4, in microseconds of virtual time.
struct Span {
  std::int64_t on, off;
  bool operator==(const Span&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Span& s) { return os << "[" << s.on << "," << s.off << "]"; }

std::vector<Span> Spans(bool rts) {
  std::vector<Span> out;
  bool was = false;
  for (const auto& c : sim::LineChanges()) {
    bool now = rts ? c.rts : c.dtr;
    if (now && !was) out.push_back({c.atUs, -1});
    if (!now && was) out.back().off = c.atUs;
    was = now;
  }
  return out;
}

class HostKeyingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0);
    Settings = SettingsState{};
    InitSoundCardModule();
    InitMorseEngine();
    Settings.dotMs = 104;
    Settings.device = 4;
    ResetScreenState();
    SelectColourScheme();
    DrawMainScreen();
    ResetHostKeying();
    plat::HostLinkStatus links;
    links.winkeyerPath = "/dev/pts/9";
    links.serverAddress = "127.0.0.1:6789";
    sim::SetHostLinks(links);
  }
  static std::string Written() {
    std::string all;
    for (const auto& w : sim::WinkeyerWrites()) all += w.bytes;
    return all;
  }
};

// The WinKeyer's text on device 4: PTT (RTS) on, the lead, every element
// at 20 wpm to the microsecond, the tail after the last character's gap,
// PTT off; the host is told busy at the first element and idle after the
// last, and each character is echoed as it is keyed.
TEST_F(HostKeyingTest, WinkeyerTextKeyedWithItsLeadAndTail) {
  sim::WinkeyerBytesAt(0, kOpen + std::string("\x02\x14\x04\x05\x0A", 5) + "EN");
  ASSERT_TRUE(ServeHostLinks());
  const std::vector<Span> rts = Spans(true);
  const std::vector<Span> dtr = Spans(false);
  ASSERT_EQ(rts.size(), 1u);
  const std::int64_t t0 = rts[0].on + 50000;  // the lead
  const std::vector<Span> expected = {{t0, t0 + 60000}, {t0 + 240000, t0 + 420000}, {t0 + 480000, t0 + 540000}};
  EXPECT_EQ(dtr, expected);
  EXPECT_EQ(rts[0].off, t0 + 540000 + 60000 + 120000 + 100000);  // gap, character gap, tail
  EXPECT_EQ(Written(), "\x17\xC4" "EN\xC0");
  const auto& w = sim::WinkeyerWrites();
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[1].atUs, t0);  // busy as the first element starts
  EXPECT_NE(sim::ScreenRow(3).find("EN"), std::string::npos) << sim::ScreenRow(3);
}

// The host's text goes to the output device in use: the speaker and the
// sound card sound its marks at the host's timing, the keying lines key
// them, the keyer daemon is given each character whole.
TEST_F(HostKeyingTest, TextGoesToTheDeviceInUse) {
  struct Case {
    int device;
    const char* name;
  };
  for (Case c : {Case{1, "speaker"}, Case{6, "sound card"}, Case{4, "keying lines"}, Case{5, "keyer daemon"}}) {
    SetUp();
    SCOPED_TRACE(c.name);
    plat::SetSoundCardBase(0x220);
    ASSERT_EQ(ProbeSoundCard(), 0);
    sim::SetKeyer(true, 0x00);
    Settings.device = static_cast<std::int16_t>(c.device);
    sim::WinkeyerBytesAt(0, kOpen + std::string("\x02\x14", 2) + "AT");
    ASSERT_TRUE(ServeHostLinks());
    std::vector<std::int64_t> marks;  // lengths in ms
    if (c.device == 4) {
      for (const Span& sp : Spans(false)) marks.push_back((sp.off - sp.on) / 1000);
    } else {
      std::int64_t on = -1;
      for (const auto& e : sim::Tones()) {
        if (e.kind == sim::ToneEvent::SpeakerOn || e.kind == sim::ToneEvent::SineOn) on = e.atUs;
        else if (on >= 0) marks.push_back((e.atUs - on) / 1000);
      }
    }
    std::string given;
    for (const auto& k : sim::KeyerCalls())
      if (k.fn == 0x06) given += static_cast<char>(k.dl);
    if (c.device == 5) {
      EXPECT_TRUE(marks.empty());
      EXPECT_EQ(given, "AT");
    } else {
      EXPECT_EQ(marks, (std::vector<std::int64_t>{60, 180, 180}));
      EXPECT_EQ(given, "");
    }
    if (c.device == 6) {
      ASSERT_FALSE(sim::Tones().empty());
      EXPECT_EQ(sim::Tones().front().kind, sim::ToneEvent::SineOn);
    }
  }
}

// Weighting, ratio and a buffered speed change act on the marks; the
// buffered speed ends with the buffer.
TEST_F(HostKeyingTest, SettingsShapeTheMarks) {
  struct Case {
    const char* name;
    std::string bytes;  // after the host open, then "E" "T"
    std::vector<std::int64_t> marksMs;
  };
  const Case cases[] = {
      {"Weight60", std::string("\x02\x14\x03\x3C", 4), {72, 192}},
      {"Ratio66", std::string("\x02\x14\x17\x42", 4), {60, 238}},
      {"BufferedSpeed", std::string("\x02\x14\x1C\x28", 4), {30, 90}},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.name);
    sim::WinkeyerBytesAt(0, kOpen + c.bytes + "ET");
    ASSERT_TRUE(ServeHostLinks());
    std::vector<std::int64_t> got;
    for (const Span& s : Spans(false)) got.push_back((s.off - s.on) / 1000);
    EXPECT_EQ(got, c.marksMs);
  }
  // After the buffer that had the buffered speed, the speed set holds.
  sim::WinkeyerBytesAt(sim::NowUs() / 1000, "E");
  ASSERT_TRUE(ServeHostLinks());
  const std::vector<Span> last = Spans(false);
  EXPECT_EQ((last.back().off - last.back().on) / 1000, 60);
}

// A clear buffer that comes while a character is keyed stops it before
// its next element; an Escape from the keyboard stops the keying and
// drops what both links hold.
TEST_F(HostKeyingTest, ClearBufferAndEscapeStopBeforeTheNextElement) {
  struct Case {
    const char* name;
    bool escape;
  };
  for (Case c : {Case{"ClearBuffer", false}, Case{"Escape", true}}) {
    SetUp();
    SCOPED_TRACE(c.name);
    sim::WinkeyerBytesAt(0, kOpen + std::string("\x02\x14", 2) + "000");  // dashes of 180 ms
    if (c.escape) {
      sim::KeyAt(100, 0x1B, 0x01);
      sim::ServerRequestAt(0, "TTTT");
    } else {
      sim::WinkeyerBytesAt(100, "\x0A");
    }
    ServeHostLinks();
    EXPECT_EQ(Spans(false).size(), 1u) << "the dash sounding when it came, no more";
    EXPECT_FALSE(plat::KeyPressed()) << "the Escape is taken";
    EXPECT_FALSE(ServeHostLinks()) << "nothing left to key";
  }
}

// Key immediate holds the key down until the host lets it up, and a
// minute at the most when it never does.
TEST_F(HostKeyingTest, KeyImmediateIsLetUpByTheHostOrAfterAMinute) {
  struct Case {
    const char* name;
    bool release;
    std::int64_t downMs;
  };
  for (Case c : {Case{"LetUp", true, 2500}, Case{"NeverLetUp", false, 60000}}) {
    SetUp();
    SCOPED_TRACE(c.name);
    sim::WinkeyerBytesAt(0, kOpen + std::string("\x0B\x01", 2));
    if (c.release) sim::WinkeyerBytesAt(2500, std::string("\x0B\x00", 2));
    ASSERT_TRUE(ServeHostLinks());
    const std::vector<Span> dtr = Spans(false);
    ASSERT_EQ(dtr.size(), 1u);
    EXPECT_EQ((dtr[0].off - dtr[0].on) / 1000, c.downMs);
    EXPECT_FALSE(ServeHostLinks());
  }
}

// The keyer server's text is keyed at its speed and answered once keyed;
// the tx delay goes before it.
TEST_F(HostKeyingTest, ServerTextKeyedAndAnswered) {
  sim::ServerRequestAt(0, "\x1b" "2" "24");
  sim::ServerRequestAt(0, "\x1b" "d" "30");
  sim::ServerRequestAt(0, "\x1bh" "1");
  sim::ServerRequestAt(0, "EE");
  ASSERT_TRUE(ServeHostLinks());
  const std::vector<Span> rts = Spans(true);
  const std::vector<Span> dtr = Spans(false);
  ASSERT_EQ(rts.size(), 1u);
  const std::int64_t t0 = rts[0].on + 30000;
  EXPECT_EQ(dtr, (std::vector<Span>{{t0, t0 + 50000}, {t0 + 200000, t0 + 250000}}));
  ASSERT_EQ(sim::ServerReplies().size(), 1u);
  EXPECT_EQ(sim::ServerReplies()[0].bytes, "h1\r\n");
  EXPECT_GE(sim::ServerReplies()[0].atUs, t0 + 250000);
}

// An empty text is answered at once, with no transmission around it.
TEST_F(HostKeyingTest, AnEmptyTextIsAnsweredWithoutATransmission) {
  sim::ServerRequestAt(0, "\x1bh" "9");
  sim::ServerRequestAt(0, "\r\n");  // a line end alone
  sim::ServerRequestAt(0, "^");
  EXPECT_FALSE(ServeHostLinks());
  EXPECT_TRUE(sim::LineChanges().empty());
  ASSERT_EQ(sim::ServerReplies().size(), 2u);
  EXPECT_EQ(sim::ServerReplies()[0].bytes, "h9\r\n");
  EXPECT_EQ(sim::ServerReplies()[1].bytes, "\r\n");
}

// What the command pane is told at start-up of each link.
struct LinkLinesCase {
  const char* name;
  plat::HostLinkStatus status;
  const char* lines;
};
void PrintTo(const LinkLinesCase& c, std::ostream* os) { *os << c.name; }

class HostLinkLinesTest : public ::testing::TestWithParam<LinkLinesCase> {};

TEST_P(HostLinkLinesTest, SayWhereALoggingProgramFindsItsKeyer) {
  ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0);  // no texts of its own: the English
  sim::Reset();
  sim::SetHostLinks(GetParam().status);
  EXPECT_EQ(HostLinkLines(), GetParam().lines);
}

plat::HostLinkStatus Links(std::string wk, std::string wkError, std::string server, std::string serverError) {
  plat::HostLinkStatus s;
  s.winkeyerValue = wk.empty() && wkError.empty() ? "" : "pty";
  s.winkeyerPath = wk;
  s.winkeyerError = wkError;
  s.serverValue = server.empty() && serverError.empty() ? "" : "6789";
  s.serverAddress = server;
  s.serverError = serverError;
  return s;
}

plat::HostLinkStatus BadValues() {
  plat::HostLinkStatus s;
  s.winkeyerValue = "tty";
  s.winkeyerBad = true;
  s.serverValue = "localhost:6789";
  s.serverBad = true;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Startup, HostLinkLinesTest,
    ::testing::Values(LinkLinesCase{"None", Links("", "", "", ""), ""},
                      LinkLinesCase{"Both", Links("/dev/pts/4", "", "127.0.0.1:6789", ""),
                                    "WinKeyer host protocol on /dev/pts/4\nKeyer server on UDP 127.0.0.1:6789"},
                      LinkLinesCase{"Failed", Links("", "No such device", "", "Address already in use"),
                                    "No WinKeyer pseudo-terminal: No such device.\n"
                                    "No keyer server on 6789: Address already in use."},
                      LinkLinesCase{"ValuesNotUnderstood", BadValues(),
                                    "ZELTRAN_WINKEYER=tty is not understood: see zeltran(1).\n"
                                    "ZELTRAN_KEYER_SERVER=localhost:6789 is not understood: see zeltran(1)."}),
    [](const auto& p) { return std::string(p.param.name); });

// The variables' values as the links take them.
TEST(HostLinkChoices, WhatEachValueAsksFor) {
  using plat::ParseServerChoice;
  using plat::ParseWinkeyerChoice;
  EXPECT_EQ(ParseWinkeyerChoice(std::nullopt), plat::WinkeyerChoice{});
  EXPECT_EQ(ParseWinkeyerChoice("none"), plat::WinkeyerChoice{});
  EXPECT_EQ(ParseWinkeyerChoice("pty"), (plat::WinkeyerChoice{true, ""}));
  EXPECT_EQ(ParseWinkeyerChoice("pty:/tmp/wk"), (plat::WinkeyerChoice{true, "/tmp/wk"}));
  EXPECT_EQ(ParseWinkeyerChoice("pty:"), std::nullopt);
  EXPECT_EQ(ParseWinkeyerChoice("/dev/ttyS0"), std::nullopt);
  struct Case {
    const char* value;
    std::optional<plat::ServerChoice> expected;
  };
  const Case cases[] = {
      {"", plat::ServerChoice{}},
      {"none", plat::ServerChoice{}},
      {"6789", plat::ServerChoice{true, 0x7F000001, 6789}},
      {"0.0.0.0:6790", plat::ServerChoice{true, 0, 6790}},
      {"192.168.1.20:1", plat::ServerChoice{true, 0xC0A80114, 1}},
      {"0", std::nullopt},
      {"65536", std::nullopt},
      {"localhost:6789", std::nullopt},
      {"1.2.3:6789", std::nullopt},
      {"1.2.3.256:6789", std::nullopt},
      {"6789x", std::nullopt},
      {"127.0.0.1:", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseServerChoice(std::string(c.value)), c.expected) << c.value;
  EXPECT_EQ(plat::ServerAddressText({true, 0x7F000001, 6789}), "127.0.0.1:6789");
}

// Through the whole program: text from the host is keyed at the prompt,
// shown in the send pane, and the prompt waits again without spinning.
class HostKeyingProgram : public ProgramTest {};

TEST_F(HostKeyingProgram, TheCommandLoopKeysTheHostsTextAtThePrompt) {
  plat::HostLinkStatus links;
  links.winkeyerPath = "/dev/pts/9";
  sim::SetHostLinks(links);
  Steps({
      [] { sim::Type("x"); },  // past the logo
      [] { sim::WinkeyerBytesAt(sim::NowUs() / 1000 + 10, kOpen + "CQ"); },
      [] { sim::Extended(0x44); },  // F10
  });
  EXPECT_EQ(Run(), 0);
  int ons = 0;
  for (const auto& e : sim::Tones()) ons += e.kind == sim::ToneEvent::SpeakerOn;
  EXPECT_EQ(ons, 8);  // -.-. --.-
  std::string written;
  for (const auto& w : sim::WinkeyerWrites()) written += w.bytes;
  EXPECT_EQ(written, "\x17\xC4" "CQ\xC0");
}

// The idle screen that comes after 45 s at the prompt ends when a logging
// program sends its text, which is keyed at once.
TEST_F(HostKeyingProgram, AHostsTextEndsTheIdleScreen) {
  plat::HostLinkStatus links;
  links.winkeyerPath = "/dev/pts/9";
  sim::SetHostLinks(links);
  std::int64_t sentAtMs = 0;
  Steps({
      [] { sim::Type("x"); },
      [] {},  // nothing at the prompt: the idle screen comes after 45 s
      [&] {   // inside the idle screen
        sentAtMs = sim::NowUs() / 1000;
        sim::WinkeyerBytesAt(sentAtMs, kOpen + "E");
      },
      [] { sim::Extended(0x44); },  // F10
  });
  EXPECT_EQ(Run(), 0);
  std::string written;
  for (const auto& w : sim::WinkeyerWrites()) written += w.bytes;
  EXPECT_EQ(written, "\x17\xC4" "E\xC0");
  ASSERT_FALSE(sim::Tones().empty());
  EXPECT_GE(sentAtMs, 45000) << "sent in the idle screen";
  EXPECT_LT(sim::Tones().front().atUs / 1000 - sentAtMs, 500) << "keyed at once, not at the next key";
}

}  // namespace
