// SPDX-License-Identifier: GPL-3.0-or-later
// The render library on the simulated PC: its keying against the sender's
// own, the samples against the keying, the text decoding, the groups, the
// texts and the progress line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/learning_options.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/random.h"
#include "platform/sim/sim.h"
#include "render/argument_texts.h"
#include "core/catalogue.h"
#include "render/groups.h"
#include "render/morse_audio.h"
#include "render/progress.h"
#include "render/render_texts.h"
#include "scoring/sound_texts.h"
#include "scoring/copy_texts.h"
#include "render/text_input.h"
#include "scoring/band_texts.h"
#include "tests/render/render_measure.h"
#include "training/notice_texts.h"

namespace sim = plat::sim;

namespace {

// ---- the keying is the sender's --------------------------------------------------

TEST(RenderKeying, EveryToneAndTheEndAreTheSendersOwn) {
  // The same bytes sent live on the speaker (the simulated PC records each
  // edge on its virtual clock) and keyed for a file.
  const std::string texts[] = {"PARIS paris", "VVV = abcde fghij ", "&?!/=", "e  e\r\nx+y\x84\x94", "0123456789"};
  for (const std::string& text : texts) {
    // Every text is sent at each spacing and each dot length, so a rule that holds only at one
    // speed or without extra spacing is found out.
    for (int spacing : {0, 2, 30}) {
      for (int dot : {104, 25, 625}) {
        // Each combination starts from a fresh simulation and default settings, so neither the
        // clock nor the edges recorded carry over from the one before.
        sim::Reset();
        Settings = SettingsState{};
        InitMorseEngine();
        Settings.device = kSpeaker;
        Settings.dotMs = static_cast<std::int16_t>(dot);
        Settings.spacing = static_cast<std::int16_t>(spacing);
        // Read after the setup and just before the first byte; all live times are taken from here,
        // as the keying counts its own from zero.
        const std::int64_t start = sim::NowUs();
        for (char c : text) SendMorse(static_cast<std::uint8_t>(c));
        std::vector<KeyedTone> live;
        for (const auto& e : sim::Tones()) {
          // The edges are paired by order: an edge that turns the speaker on opens a tone with -1
          // as its end, and the next one that turns it off fills that in. A tone still open at the
          // end keeps the -1 and fails the comparison.
          if (e.kind == sim::ToneEvent::SpeakerOn) live.push_back({(e.atUs - start) / 1000, -1});
          else if (e.kind == sim::ToneEvent::SpeakerOff) live.back().offMs = (e.atUs - start) / 1000;
        }
        std::int64_t total = 0;
        const std::vector<KeyedTone> keyed = KeyBytes(text, dot, spacing, &total);
        // An assertion and not an expectation, because the loop below indexes both lists by the
        // length of one.
        ASSERT_EQ(keyed.size(), live.size()) << text;
        for (std::size_t i = 0; i < keyed.size(); ++i) {
          EXPECT_EQ(keyed[i].onMs, live[i].onMs) << text << " tone " << i << " dot " << dot;
          EXPECT_EQ(keyed[i].offMs, live[i].offMs) << text << " tone " << i << " dot " << dot;
        }
        // The end includes the pause after the last character, which no tone shows. It is compared
        // in microseconds, so a remainder under a millisecond is not rounded away.
        EXPECT_EQ(total * 1000, sim::NowUs() - start) << text << " spacing " << spacing;
      }
    }
  }
}

// The standard timing and its Farnsworth spread, live and in a file alike:
// the rule is one (morse/timing.h).
TEST(RenderKeying, WithStandardTimingTooEveryToneIsTheSendersOwn) {
  struct Case {
    int dot, spacing, effectiveWpm;
  };
  // By the PARIS rule a dot of 60 ms is 1200 / 60 = 20 words a minute, so an effective 10 has to
  // stretch the pauses. A dot of 104 ms is about 11.5, only just above its effective 11, and 25 ms
  // with an effective 5 is a wide spread.
  const Case cases[] = {{60, 0, 0}, {60, 0, 10}, {48, 2, 15}, {25, 0, 5}, {104, 0, 11}, {625, 30, 1}};
  const std::string text = "PARIS paris  cq?=\r";
  for (const Case& c : cases) {
    sim::Reset();
    Settings = SettingsState{};
    InitMorseEngine();
    // The sender takes its timing from these global options, while the file's keying is given the
    // same numbers as arguments further down.
    LearningOptions = LearningOptionsState{};
    LearningOptions.standardTiming = true;
    LearningOptions.effectiveWpm = c.effectiveWpm;
    Settings.device = kSpeaker;
    Settings.dotMs = static_cast<std::int16_t>(c.dot);
    Settings.spacing = static_cast<std::int16_t>(c.spacing);
    const std::int64_t start = sim::NowUs();
    for (char ch : text) SendMorse(static_cast<std::uint8_t>(ch));
    // Paired as in the test above: an edge on opens a tone, the next edge off closes it.
    std::vector<KeyedTone> live;
    for (const auto& e : sim::Tones()) {
      if (e.kind == sim::ToneEvent::SpeakerOn) live.push_back({(e.atUs - start) / 1000, -1});
      else if (e.kind == sim::ToneEvent::SpeakerOff) live.back().offMs = (e.atUs - start) / 1000;
    }
    std::int64_t total = 0;
    const std::vector<KeyedTone> keyed = KeyBytes(text, StandardTiming(c.dot, c.spacing, c.effectiveWpm), &total);
    // Put back before the first assertion, which may leave the test early; the tests that follow
    // would otherwise be sent with standard timing.
    LearningOptions = LearningOptionsState{};
    const std::string name = "dot " + std::to_string(c.dot) + " effective " + std::to_string(c.effectiveWpm);
    ASSERT_EQ(keyed.size(), live.size()) << name;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      EXPECT_EQ(keyed[i].onMs, live[i].onMs) << name << " tone " << i;
      EXPECT_EQ(keyed[i].offMs, live[i].offMs) << name << " tone " << i;
    }
    EXPECT_EQ(total * 1000, sim::NowUs() - start) << name;
  }
}

// ---- the samples are the keying's ----------------------------------------------

std::vector<float> RenderToMemory(const RenderParams& p, const std::string& text, std::vector<KeyedTone>& tones,
                                  std::int64_t& total) {
  // The tones and the total are handed back with the samples, so that a test can look for each
  // edge where the keying put it.
  tones = KeyBytes(text, p.dotMs, p.spacing, &total);
  std::vector<float> out;
  EXPECT_TRUE(RenderMorse(p, tones, total, [&](const float* s, int n) {
    out.insert(out.end(), s, s + n);
    return true;
  }));
  return out;
}

// Renders a text, finds its tones again in the samples alone and compares their edges with the
// places the keying gives. The measuring knows nothing of the keying, so an error shared by both
// is unlikely.
TEST(RenderSamples, EveryEdgeOnItsSampleForEachCarrierAndRate) {
  struct Case {
    audio::Wave wave;
    int rate;
    int dotMs;
    int hz;
  };
  const Case cases[] = {
      {audio::Wave::Sine, 48000, 104, 600},   {audio::Wave::Sine, 44100, 47, 700},
      {audio::Wave::Sine, 8000, 25, 750},     {audio::Wave::Square, 48000, 104, 600},
      {audio::Wave::Square, 22050, 33, 500},  {audio::Wave::Staircase, 48000, 104, 600},
      {audio::Wave::Staircase, 44100, 50, 600},
  };
  for (const Case& c : cases) {
    RenderParams p;
    p.wave = c.wave;
    p.sampleRate = c.rate;
    p.dotMs = c.dotMs;
    p.toneHz = c.hz;
    p.spacing = 1;
    std::vector<KeyedTone> tones;
    std::int64_t total = 0;
    const std::vector<float> s = RenderToMemory(p, "PARIS 5? =", tones, total);
    // SampleAt already includes the lead-in, so the sample of the total is the full length of the
    // render.
    EXPECT_EQ(static_cast<std::int64_t>(s.size()), SampleAt(p, total));
    std::vector<wavtest::Tone> got;
    if (c.wave == audio::Wave::Sine) {
      // The sine is measured on the float samples; the other carriers go through 16-bit values,
      // which is what their measuring takes.
      got = rendertest::FindSineTones(s, c.rate, c.hz);
    } else {
      wavtest::MeasureOptions mo;
      mo.rate = c.rate;
      // The pitch is passed only for the staircase; for the square wave it stays 0.
      mo.hz = c.wave == audio::Wave::Staircase ? c.hz : 0;
      mo.carrier = c.wave == audio::Wave::Square ? wavtest::Carrier::Square : wavtest::Carrier::Staircase;
      // 5 ms and, below, 3 ms, in samples: 240 and 144 at 48000, 110 and 66 at 22050. They are
      // worked out from the rate so that they mean the same time in each case.
      mo.minGap = c.rate / 200;
      mo.rampMargin = c.rate * 3 / 1000;
      got = wavtest::FindTones(rendertest::ToPcm16(s), mo);
    }
    ASSERT_EQ(got.size(), tones.size()) << "rate " << c.rate << " wave " << static_cast<int>(c.wave);
    // One figure for the whole render, the largest error of any edge, either way.
    double worst = 0;
    for (std::size_t i = 0; i < tones.size(); ++i) {
      // The 50 % point of an edge at sample k lies half-way between k-1 and k.
      worst = std::max(worst, std::abs(got[i].on - (static_cast<double>(SampleAt(p, tones[i].onMs)) - 0.5)));
      // At 48 kHz, for instance, an edge at 0 ms belongs to sample 4800, after the lead-in, and
      // its 50 % point is expected at 4799.5.
      worst = std::max(worst, std::abs(got[i].off - (static_cast<double>(SampleAt(p, tones[i].offMs)) - 0.5)));
    }
    // Under half a sample, so an edge placed one sample early or late, an error of about 1, fails.
    EXPECT_LT(worst, 0.5) << "rate " << c.rate << " wave " << static_cast<int>(c.wave);
  }
}

TEST(RenderSamples, TimesBecomeSamplesFromTheStartWithoutDrift) {
  RenderParams p;  // 48 kHz: every millisecond is 48 samples, after 100 ms of lead-in
  for (std::int64_t ms : {0, 1, 104, 3600000}) EXPECT_EQ(SampleAt(p, ms), (100 + ms) * 48) << ms;
  p.sampleRate = 44100;  // 44.1 samples a millisecond: rounded from the start, never summed
  EXPECT_EQ(SampleAt(p, 0), 4410);
  EXPECT_EQ(SampleAt(p, 47), 6483);        // 6482.7
  // (100 + 3600000) * 44.1, exact after an hour. Had each step been rounded by itself, the error
  // would have grown with the length.
  EXPECT_EQ(SampleAt(p, 3600000), 158764410);
  p.sampleRate = 11025;
  // Both ends are rounded before they are subtracted: 1620.675 becomes 1621 and 1102.5 becomes
  // 1103, which leaves 518.
  EXPECT_EQ(SampleAt(p, 47) - SampleAt(p, 0), 518);  // 518.175
}

TEST(RenderSamples, SilentBeforeTheFirstRampAndAfterTheLast) {
  RenderParams p;
  std::vector<KeyedTone> tones;
  std::int64_t total = 0;
  const std::vector<float> s = RenderToMemory(p, "E", tones, total);
  // "E" is a single dot, so the first tone is also the last.
  const std::int64_t on = SampleAt(p, tones[0].onMs), off = SampleAt(p, tones[0].offMs);
  // Two milliseconds, half of the ramp on each side of the edge, and one sample for rounding: 97
  // at 48 kHz.
  const std::int64_t halfRamp = 2 * p.sampleRate / 1000 + 1;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(s.size()); ++n) {
    if (n < on - halfRamp || n > off + halfRamp) {
      // Exactly zero, not merely quiet; the first sample that differs ends the test, so a fault
      // does not report thousands.
      ASSERT_EQ(s[static_cast<std::size_t>(n)], 0.0f) << n;
    }
  }
}

// ---- text --------------------------------------------------------------------------

TEST(RenderText, CharactersTheTableHasAreSentAndTheRestCounted) {
  // The input, how it is encoded, the bytes that go to the keying and how many characters are left
  // out. The bytes to send are in code page 437 whatever the input was.
  struct Case {
    const char* in;
    TextEncoding enc;
    const char* send;
    std::size_t skipped;
  };
  const Case cases[] = {
      {"Hello, World", TextEncoding::Utf8, "Hello, World", 0},
      {"  two\r\n\r\n\twords \n", TextEncoding::Utf8, "two words", 0},
      // Accented letters of the table, upper case through their lower case.
      {"\xC3\xBC\xC3\x9C \xC3\xB1\xC3\x91 \xC3\xA5\xC3\x85 \xC3\xA6", TextEncoding::Utf8, "\x81\x81 \xA4\xA4 \x86\x86 \x91", 0},
      // Book punctuation in its plain form; the no-break space is a blank.
      {"\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x94 it\xE2\x80\x99s\xC2\xA0ok", TextEncoding::Utf8, "\"Hi\" - it's ok", 0},
      {"a+b*c [d] \xC3\xA9", TextEncoding::Utf8, "abc d", 5},
      {"\xEF\xBB\xBFno mark", TextEncoding::Utf8, "no mark", 0},
      {"dos\x1A", TextEncoding::Cp437, "dos", 0},
      {"\x84\x8E \xA4\xFFx", TextEncoding::Cp437, "\x84\x84 \xA4 x", 0},
      {"+-+", TextEncoding::Utf8, "-", 2},
  };
  // In "a+b*c [d]" with an accented e, five characters have no code: plus, star, both brackets and
  // the letter, which counts once though it is two bytes. They vanish without leaving a blank,
  // hence "abc d".
  for (const Case& c : cases) {
    PreparedText t = PrepareText(c.in, c.enc);
    EXPECT_EQ(t.error, PreparedText::kNone) << c.in;
    EXPECT_EQ(t.send, c.send) << c.in;
    EXPECT_EQ(t.skippedCount, c.skipped) << c.in;
  }
  PreparedText t = PrepareText("a+b+c*", TextEncoding::Utf8);
  // The kinds are counted apart: two of plus and one of star.
  EXPECT_EQ(t.skipped.at(U'+'), 2u);
  EXPECT_EQ(t.skipped.at(U'*'), 1u);
}

TEST(RenderText, BinaryAndMalformedInputAreRefusedWhereTheyStart) {
  // The input is a std::string here and not a pointer, because two of the cases hold a zero byte
  // that must be read as part of the text.
  struct Case {
    std::string in;
    TextEncoding enc;
    PreparedText::Error error;
    std::size_t offset;
  };
  // The offset is that of the first byte of the faulty character, not of the byte where it is
  // noticed: the text cut short after "ab" reports 2, though its end is at 4. Byte 1A is accepted
  // as the last byte of a text, but here more follows.
  const Case cases[] = {
      {std::string("abc\0def", 7), TextEncoding::Utf8, PreparedText::kBinary, 3},
      {std::string("abc\0def", 7), TextEncoding::Cp437, PreparedText::kBinary, 3},
      {"text\x1B[0m", TextEncoding::Utf8, PreparedText::kBinary, 4},
      {"mid\x1A text", TextEncoding::Cp437, PreparedText::kBinary, 3},
      {"caf\xE9", TextEncoding::Utf8, PreparedText::kNotUtf8, 3},          // Latin-1
      {"ab\xC0\xAF", TextEncoding::Utf8, PreparedText::kNotUtf8, 2},       // overlong
      {"ab\xED\xA0\x80", TextEncoding::Utf8, PreparedText::kNotUtf8, 2},   // surrogate
      {"ab\xE2\x82", TextEncoding::Utf8, PreparedText::kNotUtf8, 2},       // cut short
  };
  for (const Case& c : cases) {
    PreparedText t = PrepareText(c.in, c.enc);
    EXPECT_EQ(t.error, c.error) << c.in;
    EXPECT_EQ(t.errorOffset, c.offset) << c.in;
    // Nothing is offered for sending, not even the good characters before the fault.
    EXPECT_TRUE(t.send.empty());
  }
  // The same Latin-1 byte is a character of code page 437.
  EXPECT_EQ(PrepareText("caf\xE9", TextEncoding::Cp437).error, PreparedText::kNone);
}

// ---- groups -----------------------------------------------------------------------

TEST(RenderGroups, TheRunsRuleOverTheWholeFileInTheGroupFileFormat) {
  // A fixed seed makes the draws below the same on each run, so the statistical check further down
  // cannot fail by chance now and then.
  plat::SeedRandom(7);
  const std::string set = "abcdefghij";
  const std::string g = DrawGroups(set, 400);
  // Each group is five characters and a blank, and the last group has its blank too.
  ASSERT_EQ(g.size(), 400u * 6);
  std::string drawn;
  for (std::size_t i = 0; i < g.size(); ++i) {
    // Places 5, 11, 17 and so on are the blanks. The rest are gathered without them.
    if (i % 6 == 5) {
      ASSERT_EQ(g[i], ' ') << i;
      continue;
    }
    ASSERT_NE(set.find(g[i]), std::string::npos) << i;
    drawn.push_back(g[i]);
  }
  // As the blanks are gone, the rule is checked across the ends of groups as well: no character
  // may equal either of the two before it.
  for (std::size_t i = 2; i < drawn.size(); ++i) {
    ASSERT_NE(drawn[i], drawn[i - 1]) << i;
    ASSERT_NE(drawn[i], drawn[i - 2]) << i;
  }
  // A set of two is drawn freely, as a run draws it: no fixed pattern, so
  // a character equals the one two places before about half the time
  // (under the no-repeat rule never).
  const std::string two = DrawGroups("ab", 400);
  std::string t;
  for (char c : two)
    if (c != ' ') t.push_back(c);
  int same = 0;
  for (std::size_t i = 2; i < t.size(); ++i) same += t[i] == t[i - 2];
  // 2000 characters give 1998 pairs, for which chance alone strays by about 0.011 from one half.
  // The 0.06 leaves ample room, yet a strict alternation, at 1, falls far outside.
  EXPECT_NEAR(same / static_cast<double>(t.size() - 2), 0.5, 0.06) << two.substr(0, 60);
  // The same seed draws the same groups; the settings are left as they were.
  Settings.characterSet = "xyz";
  // Seeded alike before both draws; without the second seeding the generator would simply go on
  // from where it was.
  plat::SeedRandom(42);
  const std::string once = DrawGroups(set, 20);
  plat::SeedRandom(42);
  EXPECT_EQ(DrawGroups(set, 20), once);
  // The set was passed as an argument, and the one in the settings must come through the draw
  // unchanged.
  EXPECT_EQ(Settings.characterSet, "xyz");
}

// ---- texts -------------------------------------------------------------------------

std::string Catalogue(int messages) {
  // A made-up catalogue in which message n reads "Mn", so a text shows which number it was taken
  // from. Lines with # stand at the head and before each tenth message and must not be counted:
  // were they, the numbers would shift.
  std::string s = "# head\r\n";
  for (int i = 1; i <= messages; ++i) s += (i % 10 == 0 ? "# note\r\n" : "") + ("M" + std::to_string(i)) + "\r\n";
  return s;
}

TEST(RenderTexts, TheCatalogueMayCarryThemAfterItsSeventy) {
  // With seventy messages and no more, the texts of the render have to come from the program
  // itself.
  LoadRenderTexts(Catalogue(70));
  EXPECT_EQ(Text(kTextNoOutput), BuiltInRenderText(kTextNoOutput));
  EXPECT_FALSE(Text(kTextNoOutput).empty());
  // Ends exactly with the message of that number, so a count wrong by one shows at the last text
  // carried.
  LoadRenderTexts(Catalogue(kTextNoOutput));
  EXPECT_EQ(Text(kTextCannotReadInput), "M" + std::to_string(int{kTextCannotReadInput}));
  EXPECT_EQ(Text(kTextNoOutput), "M" + std::to_string(int{kTextNoOutput}));
  EXPECT_EQ(Text(kTextProgress), BuiltInRenderText(kTextProgress));  // not carried: English
  // Code page 437 in the catalogue, UTF-8 for the terminal.
  LoadRenderTexts(Catalogue(kTextCannotReadInput - 1) + "Gr\x94\xE1" "e\r\n");
  // Bytes 94 and E1 are the o with two dots and the sharp s in code page 437. The "e" stands in a
  // literal of its own, as it would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(Text(kTextCannotReadInput), "Gr\xC3\xB6\xC3\x9F" "e");
  // An incomplete catalogue is no catalogue.
  LoadRenderTexts(Catalogue(69));
  // This text was loaded just before, so the short catalogue must also take the earlier texts
  // away, not only be ignored.
  EXPECT_EQ(Text(kTextCannotReadInput), BuiltInRenderText(kTextCannotReadInput));
  // Each number of the block needs a text to fall back on, or a message would come out blank.
  for (int n = kTextCannotReadInput; n <= kTextLast; ++n) EXPECT_FALSE(BuiltInRenderText(n).empty()) << n;
}

// ---- progress ----------------------------------------------------------------------

std::string Captured(std::FILE* f) {
  // Flushed before rewinding, and read through to the end of the file. That leaves the position at
  // the end, so a line under test can go on writing and a second call returns everything from the
  // start.
  std::fflush(f);
  std::rewind(f);
  std::string s;
  // An int, so that the end of the file is told apart from the byte FF.
  int c;
  while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
  return s;
}

TEST(RenderProgressLine, OnlyOnATerminalAndOnlyAfterAMoment) {
  // The clock is a variable the test moves by hand; the lambda refers to it, so each change is
  // seen at the next update without any waiting.
  std::int64_t now = 0;
  auto clock = [&] { return now; };
  {
    std::FILE* f = std::tmpfile();
    // The second argument says whether the output is a terminal. Here it is not, so the line must
    // stay silent even long after the first second.
    RenderProgress p(f, false, "Rendering", 480000, 48000, clock, 1000);
    now = 5000;
    p.Update(240000);
    p.Finish();
    EXPECT_EQ(Captured(f), "");
    std::fclose(f);
  }
  {
    std::FILE* f = std::tmpfile();
    // Set back to zero before the next line is made, since the times that follow are meant from
    // its start.
    now = 0;
    RenderProgress p(f, true, "Rendering", 48000 * 90, 48000, clock, 1000);
    // One millisecond short of the delay of 1000 given above: nothing may be drawn yet.
    now = 999;
    p.Update(48000);
    EXPECT_EQ(Captured(f), "");
    now = 1000;
    p.Update(48000 * 45);
    now = 1100;  // too soon to redraw
    p.Update(48000 * 60);
    // 45 of 90 seconds is 50 %. The update at 1100 ms left no trace, as it came only 100 ms after
    // the first drawing.
    EXPECT_EQ(Captured(f), "\rRendering  50 % (0:45 of 1:30)");
    p.Finish();
    // Finish draws the full length whatever the last update said, 60 seconds in this case, and
    // closes the line with a line end.
    EXPECT_EQ(Captured(f), "\rRendering  50 % (0:45 of 1:30)\rRendering 100 % (1:30 of 1:30)\n");
    std::fclose(f);
  }
  // 3725 = 3600 + 2 * 60 + 5; minutes and seconds take two digits once hours stand before them.
  EXPECT_EQ(ClockText(3725), "1:02:05");
}

TEST(RenderProgressLine, WithoutAKnownLengthOnlyTheLengthDone) {
  // A text from a pipe: its length is known only at its end.
  std::int64_t now = 0;
  std::FILE* f = std::tmpfile();
  // A total of 0 means the length is not known, so neither a percentage nor an "of" may appear.
  RenderProgress p(f, true, "Rendering", 0, 48000, [&] { return now; }, 1000);
  now = 1000;
  p.Update(48000 * 45);
  // 300 ms after the last drawing is long enough for another, where the 100 ms of the test above
  // were not.
  now = 1300;
  p.Update(48000 * 61);
  p.Finish();
  // With no total to go to, Finish repeats the last length given to it, 61 seconds, and ends the
  // line.
  EXPECT_EQ(Captured(f), "\rRendering (0:45)\rRendering (1:01)\rRendering (1:01)\n");
  std::fclose(f);
}

}  // namespace

namespace {

TEST(RenderTexts, TheShippedCatalogueCarriesThemAsBuiltIn) {
  // Opened as binary so that the carriage returns are kept; the loop below finds the ends of lines
  // by them.
  std::FILE* f = std::fopen(ZELTRAN_SOURCE_DIR "/data/ZELTRAN.ZLT", "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
  std::fclose(f);
  // Marked, so that a text taken from the catalogue is told from the built-in one.
  std::string marked;
  // Counts the messages, leaving out empty lines and those with #. It must end one short of
  // text_block::kEnd, so a line missing from the file or one too many is noticed before the texts
  // are compared.
  int counter = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t cr = bytes.find('\r', pos);
    ASSERT_NE(cr, std::string::npos);
    std::string line = bytes.substr(pos, cr - pos);
    // The counter moves only for a line that is a message, as the tests before it cut the
    // condition short. The first seventy stay as they are; from the 71st on each gets a star.
    if (!line.empty() && line[0] != '#' && ++counter > 70) line = "*" + line;
    marked += line + "\r\n";
    // Steps over the carriage return and the line feed after it.
    pos = cr + 2;
  }
  // The render's block, and the blocks chained after it, to the last.
  ASSERT_EQ(counter, text_block::kEnd - 1);
  LoadRenderTexts(marked);
  // The star proves that the text came from the catalogue, and the rest that the file and the
  // program agree word for word. Without the star a catalogue that was never read would pass, as
  // the fallback gives the same words.
  for (int n = kTextCannotReadInput; n <= kTextLast; ++n)
    EXPECT_EQ(Text(n), "*" + std::string(BuiltInRenderText(n))) << "message " << n;
  for (int n = kFirstArgumentText; n <= kArgumentTextLast; ++n)
    EXPECT_EQ(ArgumentTextFor(n), "*" + std::string(BuiltInArgumentText(n))) << "message " << n;
  for (int n = kFirstBandText; n < kFirstBandText + kBandTextCount; ++n) {
    // Checked before the pointer is followed on the next line.
    ASSERT_NE(ExtraMessage(n), nullptr) << "message " << n;
    EXPECT_EQ(*ExtraMessage(n), "*" + std::string(EnglishText(static_cast<BandText>(n)))) << "message " << n;
  }
  // The marked texts would otherwise stay loaded and show their stars in any test that runs after
  // this one.
  LoadRenderTexts("");
}

}  // namespace
