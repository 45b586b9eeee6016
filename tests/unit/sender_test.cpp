// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/morse_table.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/sound_card.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/port_models.h"
#include "platform/ports.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "screen/screen.h"

namespace sim = plat::sim;

namespace {

// A sounding interval on the virtual clock, in microseconds.
struct Mark {
  std::int64_t on, off;
  bool operator==(const Mark&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Mark& m) {
  return os << "[" << m.on << "," << m.off << "]";
}

// What the timing rules give for a text: each element's sound interval, and
// the time at which the text is over.
std::vector<Mark> ExpectedMarks(const std::string& text, int d, int s, std::int64_t& end) {
  std::vector<Mark> marks;
  std::int64_t t = 0;
  const std::int64_t du = d * 1000;
  for (char raw : text) {
    auto c = static_cast<std::uint8_t>(raw);
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c + 32);
    if (const char* e = MorseTable(c)) {
      for (const char* p = e; *p; ++p) {
        std::int64_t len = (*p == '-' ? 3 : 1) * du;
        marks.push_back({t, t + len});
        t += len + du;
      }
      t += 3 * du;
    } else if (c == ' ') {
      t += 5 * du;
    }
    t += s * du;
  }
  end = t;
  return marks;
}

std::vector<Mark> ToneMarks() {
  std::vector<Mark> marks;
  for (const auto& e : sim::Tones()) {
    if (e.kind == sim::ToneEvent::SpeakerOn || e.kind == sim::ToneEvent::SineOn) marks.push_back({e.atUs, -1});
    else if (!marks.empty()) marks.back().off = e.atUs;
  }
  return marks;
}

std::vector<Mark> DtrMarks() {
  std::vector<Mark> marks;
  bool dtr = false;
  for (const auto& c : sim::LineChanges()) {
    if (c.dtr && !dtr) marks.push_back({c.atUs, -1});
    if (!c.dtr && dtr) marks.back().off = c.atUs;
    dtr = c.dtr;
  }
  return marks;
}

class SenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0);
    Settings = SettingsState{};
    InitSoundCardModule();
    InitMorseEngine();
    Settings.dotMs = 104;
    ResetScreenState();
    SelectColourScheme();
    DrawMainScreen();
    EnterSendPane();
  }
  static void Send(const std::string& text) {
    for (char c : text) SendAndEcho(static_cast<std::uint8_t>(c));
  }
};

TEST_F(SenderTest, ElementsAndGapsOnEveryTimedDevice) {
  const std::string text = "PARIS Q& =?";
  for (int device : {1, 2, 4, 6}) {
    for (int spacing : {0, 3}) {
      for (int dot : {104, 25}) {
        SetUp();
        plat::SetSoundCardBase(0x220);
        ASSERT_EQ(ProbeSoundCard(), 0);
        Settings.device = static_cast<std::int16_t>(device);
        Settings.spacing = static_cast<std::int16_t>(spacing);
        Settings.dotMs = static_cast<std::int16_t>(dot);
        Settings.toneHz = 700;
        std::int64_t start = sim::NowUs();
        Send(text);
        std::int64_t end = 0;
        std::vector<Mark> expected = ExpectedMarks(text, dot, spacing, end);
        std::vector<Mark> got = device == 4 ? DtrMarks() : ToneMarks();
        for (Mark& m : got) {
          m.on -= start;
          m.off -= start;
        }
        EXPECT_EQ(got, expected) << "device " << device << " spacing " << spacing << " dot " << dot;
        EXPECT_EQ(sim::NowUs() - start, end) << "device " << device << " spacing " << spacing;
      }
    }
  }
}

TEST_F(SenderTest, TheGapsBetweenCharactersAndWordsAreFourAndNineDots) {
  Send("EE E");
  std::vector<Mark> m = ToneMarks();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].on - m[0].off, 4 * 104000);
  EXPECT_EQ(m[2].on - m[1].off, 9 * 104000);
  EXPECT_EQ(sim::Tones().front().hz, 600);
}

TEST_F(SenderTest, UpperAndLowerCaseSoundTheSameAndEchoAsPassed) {
  Send("Q");
  std::vector<Mark> upper = ToneMarks();
  std::int64_t t0 = upper.front().on;
  sim::ClearTones();
  std::int64_t t1 = sim::NowUs();
  Send("q");
  std::vector<Mark> lower = ToneMarks();
  ASSERT_EQ(upper.size(), lower.size());
  for (std::size_t i = 0; i < upper.size(); ++i) {
    EXPECT_EQ(upper[i].on - t0, lower[i].on - t1);
    EXPECT_EQ(upper[i].off - t0, lower[i].off - t1);
  }
  EXPECT_EQ(sim::CharAt(3, 2), 'Q');
  EXPECT_EQ(sim::CharAt(4, 2), 'q');
}

TEST_F(SenderTest, BytesWithoutCodeWaitOnlyTheSpacing) {
  Settings.spacing = 2;
  std::int64_t t0 = sim::NowUs();
  SendMorse(0x0D);
  SendMorse('+');
  SendMorse(0x80);
  EXPECT_TRUE(sim::Tones().empty());
  EXPECT_EQ(sim::NowUs() - t0, 3 * 2 * 104000);
  Settings.spacing = 0;
  t0 = sim::NowUs();
  SendMorse(0x0D);
  EXPECT_EQ(sim::NowUs(), t0);
  SendMorse(' ');
  SendMorse(' ');
  EXPECT_EQ(sim::NowUs() - t0, 2 * 5 * 104000);
}

TEST_F(SenderTest, TheTableHas73EntriesAndItsNotableCodes) {
  EXPECT_EQ(MorseTableEntries(), 73);
  const std::pair<std::uint8_t, const char*> cases[] = {
      {'!', "--..--"}, {',', "--..--"}, {'@', "...-.-"}, {'$', "----.-"}, {'%', ".-.-."},
      {'&', "-.-..-.."}, {'#', "----"}, {'(', "-.--."}, {'|', "-.--."}, {0x94, "-.-."},
      {0xA2, ".--."}, {0x92, "--.."}, {0xA7, "--.."}, {0xE6, "---."}, {0xEC, "..--"}};
  for (auto [b, e] : cases) {
    ASSERT_NE(MorseTable(b), nullptr) << int(b);
    EXPECT_STREQ(MorseTable(b), e) << int(b);
  }
  for (int b : {0x00, 0x0D, 0x20, 0x2A, 0x2B, 0x41, 0x5B, 0x80, 0xFF})
    EXPECT_EQ(MorseTable(static_cast<std::uint8_t>(b)), nullptr) << b;
  Send("&");
  EXPECT_EQ(ToneMarks().size(), 8u);
}

TEST_F(SenderTest, SineTableIsComputed) {
  const std::uint8_t expected[] = {187, 233, 255, 248, 213, 159, 97, 43, 8, 1, 23, 69, 128};
  for (int i = 1; i <= 13; ++i) EXPECT_EQ(SineTable[i], expected[i - 1]) << i;
}

TEST_F(SenderTest, BurstsWithoutAWholeCycleAreSilentButTheDotSilenceStays) {
  // tone x length below 1450 (DAC) or 1500 (sound card) plays no cycle.
  struct Case {
    int device, tone, dot;
    bool sounds;
  };
  const Case cases[] = {
      {2, 50, 25, false}, {6, 50, 25, false}, {2, 58, 25, true}, {6, 58, 25, false},
      {6, 60, 25, true},  {2, 600, 104, true},
  };
  for (const Case& c : cases) {
    SetUp();
    plat::SetSoundCardBase(0x220);
    ASSERT_EQ(ProbeSoundCard(), 0);
    Settings.device = static_cast<std::int16_t>(c.device);
    Settings.toneHz = static_cast<std::int16_t>(c.tone);
    Settings.dotMs = static_cast<std::int16_t>(c.dot);
    plat::PortOut(Settings.dacPort, 7);
    std::int64_t t0 = sim::NowUs();
    SendDot();
    EXPECT_EQ(!sim::Tones().empty(), c.sounds) << c.device << " " << c.tone;
    EXPECT_EQ(sim::NowUs() - t0, (c.sounds ? 2 : 1) * c.dot * 1000) << c.device << " " << c.tone;
    if (c.device == 2) {
      EXPECT_EQ(plat::PortIn(Settings.dacPort), c.sounds ? 128 : 7);
    }
  }
}

TEST_F(SenderTest, KeyingLinesChangeOnlyDtrAndRts) {
  Settings.device = 4;
  Settings.keyingPort = 0x3E8;
  plat::PortOut(0x3EC, std::uint8_t{0x0C});  // OUT1 and OUT2 as the serial driver left them
  BeginTransmission();
  EXPECT_EQ(plat::PortIn(0x3EC), 0x0E);
  SendDash();
  EXPECT_EQ(plat::PortIn(0x3EC), 0x0E);
  EndTransmission();
  EXPECT_EQ(plat::PortIn(0x3EC), 0x0C);
  const auto& ch = sim::LineChanges();
  ASSERT_EQ(ch.size(), 4u);
  EXPECT_EQ(ch[0].com, 3);
  EXPECT_TRUE(ch[0].rts && !ch[0].dtr);
  EXPECT_TRUE(ch[1].rts && ch[1].dtr);
  EXPECT_EQ(ch[2].atUs - ch[1].atUs, 3 * 104000);
  EXPECT_TRUE(!ch[3].rts && !ch[3].dtr);
}

TEST_F(SenderTest, KeyerDriverSendsOrLeavesTheCharacterToTheProgram) {
  Settings.device = 5;
  Settings.spacing = 1;
  // A driver that sends the character itself: one call, no time at all.
  sim::SetKeyer(true, 0x00);
  std::int64_t t0 = sim::NowUs();
  SendMorse('q');
  ASSERT_EQ(sim::KeyerCalls().size(), 1u);
  EXPECT_EQ(sim::KeyerCalls()[0].fn, 0x06);
  EXPECT_EQ(sim::KeyerCalls()[0].dl, 'q');
  EXPECT_EQ(sim::NowUs(), t0);
  // One that leaves it to the program: the elements through its functions,
  // then the spacing wait only.
  sim::Reset();
  sim::SetKeyer(true, 0x80);
  t0 = sim::NowUs();
  SendMorse('A');
  SendMorse(' ');
  std::vector<int> fns;
  for (const auto& c : sim::KeyerCalls()) fns.push_back(c.fn);
  EXPECT_EQ(fns, (std::vector<int>{0x06, 0x03, 0x02, 0x04, 0x06, 0x05}));
  EXPECT_EQ(sim::KeyerCalls()[0].dl, 'A');
  EXPECT_EQ(sim::NowUs() - t0, 2 * 104000);
  EXPECT_TRUE(sim::Tones().empty());
  BeginTransmission();
  EndTransmission();
  EXPECT_EQ(sim::KeyerCalls()[6].fn, 0x07);
  EXPECT_EQ(sim::KeyerCalls()[7].fn, 0x08);
}

TEST_F(SenderTest, AKeyerThatStopsAnsweringIsGivenUpForTheSpeaker) {
  Settings.device = 5;
  sim::SetKeyer(true, 0x00);
  sim::SetKeyerTimedOut(true);
  Send("ab");
  EXPECT_EQ(Settings.device, 1);
  ASSERT_GE(sim::KeyerCalls().size(), 2u);
  EXPECT_EQ(sim::KeyerCalls()[1].fn, 0x08);  // PTT off before giving up
  std::string rows;
  for (int r = 2; r <= 13; ++r) rows += sim::ScreenRow(r);
  std::size_t first = rows.find("The keyer does not answer");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(rows.find("The keyer does not answer", first + 1), std::string::npos);
  // The next character sounds on the speaker.
  ASSERT_FALSE(sim::Tones().empty());
  EXPECT_EQ(sim::Tones().front().kind, sim::ToneEvent::SpeakerOn);
}

// How each end of the keyer's wait shows on the screen: a character whose
// answer was lost counts as sent; a keyer that stops answering is given up
// at that character with a notice naming the last character it keyed in
// this transmission, and that character and the rest sound on the speaker.
TEST_F(SenderTest, AKeyerGivenUpSaysWhereSendingStoppedAndTheRestSoundsOnTheSpeaker) {
  using W = plat::KeyerWait;
  struct Case {
    std::vector<W> waits;  // of the 06h calls for "par"
    const char* notice;    // nullptr: none
    int device;
  };
  const Case cases[] = {
      {{W::kNone, W::kPresumed, W::kNone}, nullptr, 5},
      {{W::kNone, W::kNone, W::kTimedOut}, "The keyer does not answer: sending stopped after \"a\"; device 1 is used.", 1},
      {{W::kNone, W::kPresumed, W::kTimedOut}, "The keyer does not answer: sending stopped after \"p\"; device 1 is used.", 1},
      {{W::kTimedOut}, "The keyer does not answer: nothing was sent; device 1 is used.", 1},
  };
  for (const Case& c : cases) {
    SetUp();
    Settings.device = 5;
    sim::SetKeyer(true, 0x00);
    // A transmission before, keyed whole: its characters do not count for this one.
    BeginTransmission();
    Send("e");
    EndTransmission();
    sim::SetKeyerWaits(c.waits);
    BeginTransmission();
    const std::size_t first = sim::KeyerCalls().size();
    Send("par");
    EndTransmission();
    SCOPED_TRACE(c.notice ? c.notice : "no notice");
    EXPECT_EQ(Settings.device, c.device);
    std::string rows;
    for (int r = 2; r <= 13; ++r) rows += sim::ScreenRow(r) + "\n";
    const std::size_t given = c.waits.size() - (c.device == 1 ? 1 : 0);  // characters the keyer took
    if (!c.notice) {
      EXPECT_NE(rows.find("epar"), std::string::npos) << rows;
      EXPECT_EQ(rows.find("keyer"), std::string::npos) << rows;
      EXPECT_TRUE(sim::Tones().empty());
      continue;
    }
    // The echo up to the character given up at, the notice on a line of its
    // own, then that character and the rest.
    const std::string before = "e" + std::string("par").substr(0, given);
    const std::string after = std::string("par").substr(given);
    std::size_t at = rows.find(std::string(c.notice));
    ASSERT_NE(at, std::string::npos) << rows;
    EXPECT_NE(rows.rfind(before, at), std::string::npos) << rows;
    EXPECT_NE(rows.find(after, at), std::string::npos) << rows;
    EXPECT_EQ(rows.find("keyer", at + std::string(c.notice).size()), std::string::npos) << "one notice\n" << rows;
    // PTT off at once; then no call of the keyer until the end of the
    // transmission, now on the speaker, which calls none.
    const auto& calls = sim::KeyerCalls();
    ASSERT_GE(calls.size(), first + c.waits.size() + 1);
    EXPECT_EQ(calls[first + c.waits.size()].fn, 0x08);
    EXPECT_EQ(calls.size(), first + c.waits.size() + 1);
    // The character given up at sounds on the speaker: its first element
    // is the first tone.
    int elements = 0;
    for (char ch : after) elements += static_cast<int>(std::string(MorseTable(static_cast<std::uint8_t>(ch))).size());
    int ons = 0;
    for (const auto& e : sim::Tones()) ons += e.kind == sim::ToneEvent::SpeakerOn;
    EXPECT_EQ(ons, elements);
  }
}

// Escape pressed while the rest of a line sounds on the speaker, the keyer
// given up for it, ends the sending within one character: the character
// sounding when the Escape comes is finished, nothing after it sounds or is
// shown, and the next transmission sounds whole again.
TEST_F(SenderTest, EscapeEndsTheSpeakersFallbackSendingWithinOneCharacter) {
  using W = plat::KeyerWait;
  struct Case {
    std::vector<W> waits;  // of the 06h calls for "paris"
    int escapeInDelay;     // the Escape comes in this Delay on the speaker (from 1)
    const char* sounded;   // what the speaker sounded
  };
  const Case cases[] = {
      {{W::kNone, W::kTimedOut}, 1, "a"},     // in the first element of the "a"
      {{W::kNone, W::kTimedOut}, 5, "a"},     // in the "a"'s character gap
      {{W::kTimedOut}, 1, "p"},               // given up at the first character
  };
  for (const Case& c : cases) {
    SetUp();
    Settings.device = 5;
    sim::SetKeyer(true, 0x00);
    sim::SetKeyerWaits(c.waits);
    int delays = 0;
    sim::OnDelay([&](int) {
      if (Settings.device == 1 && ++delays == c.escapeInDelay) sim::Type("\x1b");
    });
    BeginTransmission();
    Send("paris");
    EndTransmission();
    sim::OnDelay(nullptr);
    SCOPED_TRACE(c.sounded);
    std::string elements;
    for (const char* p = c.sounded; *p; ++p) elements += MorseTable(static_cast<std::uint8_t>(*p));
    int ons = 0;
    for (const auto& e : sim::Tones()) ons += e.kind == sim::ToneEvent::SpeakerOn;
    EXPECT_EQ(ons, static_cast<int>(elements.size()));
    std::string rows;
    for (int r = 2; r <= 13; ++r) rows += sim::ScreenRow(r) + "\n";
    std::size_t at = rows.find("device 1 is used.");
    ASSERT_NE(at, std::string::npos) << rows;
    const std::string shown = rows.substr(at + 17);
    EXPECT_NE(shown.find(c.sounded), std::string::npos) << rows;
    EXPECT_EQ(shown.find_first_not_of(" \n", shown.find(c.sounded) + std::string(c.sounded).size()), std::string::npos)
        << rows;
    // The Escape is left for the run to stop at; the next line sounds whole.
    EXPECT_TRUE(plat::EscapeWaiting());
    plat::FlushKeys();
    sim::ClearTones();
    BeginTransmission();
    Send("ee");
    EndTransmission();
    ons = 0;
    for (const auto& e : sim::Tones()) ons += e.kind == sim::ToneEvent::SpeakerOn;
    EXPECT_EQ(ons, 2);
  }
}

// Escape that ends the keyer's wait stops the transmission there: the
// notice names the last character keyed, and the rest (up to where the run
// stops at the Escape) is neither keyed, sounded nor shown; the keyer
// stays, and the next transmission uses it.
TEST_F(SenderTest, EscapeEndingTheKeyersWaitStopsTheTransmissionThere) {
  using W = plat::KeyerWait;
  struct Case {
    std::vector<W> waits;
    const char* shown;  // the echo before the notice
    const char* notice;
  };
  const Case cases[] = {
      {{W::kNone, W::kAbandoned}, "p", "Keyer wait abandoned: sending stopped after \"p\"."},
      {{W::kAbandoned}, "", "Keyer wait abandoned: nothing was sent."},
  };
  for (const Case& c : cases) {
    SetUp();
    Settings.device = 5;
    sim::SetKeyer(true, 0x00);
    sim::SetKeyerWaits(c.waits);
    BeginTransmission();
    sim::Type("\x1b");  // the Escape that ended the wait, still queued
    Send("paris");
    EndTransmission();
    SCOPED_TRACE(c.notice);
    std::string rows;
    for (int r = 2; r <= 13; ++r) rows += sim::ScreenRow(r) + "\n";
    std::size_t at = rows.find(c.notice);
    ASSERT_NE(at, std::string::npos) << rows;
    std::string before = rows.substr(0, at);
    EXPECT_EQ(before.find_first_not_of(" \n"), std::string(c.shown).empty() ? std::string::npos : before.find(c.shown)) << rows;
    EXPECT_EQ(rows.find_first_not_of(" \n", at + std::string(c.notice).size()), std::string::npos) << rows;
    EXPECT_TRUE(sim::Tones().empty());
    EXPECT_EQ(Settings.device, 5);
    std::vector<int> fns;
    for (const auto& k : sim::KeyerCalls()) fns.push_back(k.fn);
    std::vector<int> expected = {0x07};
    for (std::size_t i = 0; i < c.waits.size(); ++i) expected.push_back(0x06);
    expected.push_back(0x08);  // at once
    expected.push_back(0x08);  // the end of the transmission
    EXPECT_EQ(fns, expected);
    // The next transmission is keyed and shown again.
    BeginTransmission();
    Send("e");
    EndTransmission();
    EXPECT_EQ(sim::KeyerCalls()[sim::KeyerCalls().size() - 2].fn, 0x06);
    std::string after;
    for (int r = 2; r <= 13; ++r) after += sim::ScreenRow(r) + "\n";
    EXPECT_EQ(after.find_first_not_of(" \n", at + std::string(c.notice).size()),
              after.find('e', at + std::string(c.notice).size()))
        << after;
    EXPECT_NE(after.find('e', at + std::string(c.notice).size()), std::string::npos) << after;
  }
}

// A file played back has no transmission around it: the stop lasts until
// the run has taken the Escape it stops at.
TEST_F(SenderTest, AStopByEscapeOutsideATransmissionEndsWithTheEscape) {
  Settings.device = 5;
  sim::SetKeyer(true, 0x00);
  sim::SetKeyerWaits({plat::KeyerWait::kAbandoned});
  sim::Type("\x1b");
  SendAndEcho('p');
  SendAndEcho('a');
  const std::size_t calls = sim::KeyerCalls().size();
  EXPECT_EQ(calls, 2u);  // the "p" and PTT off; the "a" is not offered
  plat::FlushKeys();
  SendAndEcho('r');
  ASSERT_EQ(sim::KeyerCalls().size(), calls + 1);
  EXPECT_EQ(sim::KeyerCalls().back().dl, 'r');
  std::string rows;
  for (int r = 2; r <= 13; ++r) rows += sim::ScreenRow(r) + "\n";
  std::size_t at = rows.find("Keyer wait abandoned: nothing was sent.");
  ASSERT_NE(at, std::string::npos) << rows;
  EXPECT_EQ(rows.find_first_not_of(" \n", at + 39), rows.find('r', at + 39)) << rows;
  EXPECT_EQ(rows.find('a', at + 39), std::string::npos) << rows;
}

// A character the keyer cannot key leaves a gap in the text: the first of a
// transmission is noted, once; a byte without Morse is no gap.
TEST_F(SenderTest, ACharacterTheKeyerCannotKeyIsNoted) {
  using W = plat::KeyerWait;
  Settings.device = 5;
  sim::SetKeyer(true, 0x00);
  sim::SetKeyerWaits({W::kCannotKey, W::kNone, W::kCannotKey, W::kNone, W::kCannotKey});
  BeginTransmission();
  Send("\rt-e-+");
  EndTransmission();
  std::string rows;
  for (int r = 2; r <= 13; ++r) rows += sim::ScreenRow(r) + "\n";
  const std::string notice = "The keyer cannot key \"-\": it is not sent.";
  std::size_t at = rows.find(notice);
  ASSERT_NE(at, std::string::npos) << rows;
  EXPECT_EQ(rows.find("keyer", at + notice.size()), std::string::npos) << rows;
  EXPECT_EQ(Settings.device, 5);
  // The next transmission notes its own.
  sim::SetKeyerWaits({W::kCannotKey});
  BeginTransmission();
  Send("-");
  EndTransmission();
  rows.clear();
  for (int r = 2; r <= 13; ++r) rows += sim::ScreenRow(r) + "\n";
  EXPECT_NE(rows.find(notice, at + notice.size()), std::string::npos) << rows;
}

TEST_F(SenderTest, ControllerDeviceWithoutAPortSoundsNothingAndWaitsNothing) {
  Settings.device = 3;
  std::int64_t t0 = sim::NowUs();
  SendDot();
  SendDash();
  EXPECT_EQ(sim::NowUs(), t0);
  SendMorse('e');
  EXPECT_EQ(sim::NowUs() - t0, 3 * 104000);  // the character gap is still waited
  EXPECT_TRUE(sim::Tones().empty());
}

TEST_F(SenderTest, SoundCardProbeFindsTheCardWhereItIs) {
  plat::SetSoundCardBase(0x240);
  ReportSoundCard();
  EXPECT_EQ(SoundCardBase, 0x240);
  EXPECT_EQ(DspWritePort(), 0x24C);
  EXPECT_EQ(sim::ScreenRow(3).substr(2, 8), "<1> 240h") << sim::ScreenRow(3);
  // A second probe finds the same card again.
  EXPECT_EQ(ProbeSoundCard(), 0);
  EXPECT_EQ(SoundCardBase, 0x240);

  plat::SetSoundCardBase(0);
  std::string before = sim::ScreenRow(4);
  ReportSoundCard();
  EXPECT_EQ(SoundCardBase, 0x260);
  EXPECT_EQ(ProbeSoundCard(), 1);
  EXPECT_EQ(sim::ScreenRow(4), before);
}

TEST_F(SenderTest, ASoundCardThatStopsAnsweringFallsBackToTheSpeaker) {
  plat::SetSoundCardBase(0x220);
  ASSERT_EQ(ProbeSoundCard(), 0);
  Settings.device = 6;
  plat::SetDspStuck(true);
  Send("e");
  EXPECT_EQ(Settings.device, 1);
  ASSERT_FALSE(sim::Tones().empty());
  EXPECT_EQ(sim::Tones().front().kind, sim::ToneEvent::SpeakerOn);
  std::string rows;
  for (int r = 2; r <= 13; ++r) rows += sim::ScreenRow(r);
  EXPECT_NE(rows.find("sound card does not answer"), std::string::npos);
}

}  // namespace
