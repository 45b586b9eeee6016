// SPDX-License-Identifier: GPL-3.0-or-later
// A text read, keyed and rendered in pieces against the same text in one
// piece: every piece size gives the same decoding, faults at the same
// offsets and the very same samples, and what is kept of the characters
// skipped stays small however many kinds a text holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/morse_audio.h"
#include "render/text_input.h"

namespace {

// The text fed in pieces of `size` bytes.
PreparedText InPieces(const std::string& in, TextEncoding enc, std::size_t size) {
  // The reading carries what one piece leaves open into the next, such as the first bytes of a
  // character or a run of blanks, so one object must serve the whole text.
  TextReading r;
  r.encoding = enc;
  std::string send;
  // TakeText appends to send, which therefore grows over all the pieces. The last piece may be
  // shorter, as substr stops at the end of the text.
  for (std::size_t at = 0; at < in.size(); at += size) TakeText(r, std::string_view(in).substr(at, size), send);
  // Only the end of the text can settle what is still open: a character cut short becomes a fault
  // here, since no later piece can complete it.
  EndText(r, send);
  PreparedText out = r.result;
  // By the time a fault is found, send may hold the text before it. It is left out of the result,
  // as PrepareText also returns nothing to send with an error.
  if (out.error == PreparedText::kNone) out.send = send;
  return out;
}

// An input for both ways of reading; it is UTF-8 unless the case says otherwise.
struct PieceCase {
  const char* name;
  std::string in;
  TextEncoding enc = TextEncoding::Utf8;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class TextInPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(TextInPieces, EveryPieceSizeReadsAsTheWhole) {
  const PieceCase& c = GetParam();
  const PreparedText whole = PrepareText(c.in, c.enc);
  // Pieces of one byte cut every character of several bytes at each place it can be cut, and the
  // odd sizes move the cuts along the text. 4096 is longer than any of the cases, so it feeds the
  // text in one call.
  for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7},
                           std::size_t{4096}}) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    const PreparedText got = InPieces(c.in, c.enc, size);
    EXPECT_EQ(got.error, whole.error);
    // Offsets count from the start of the text, not of the piece. In MalformedLate the bad byte
    // stands at 150 * 6 + 3 = 903, whatever the size of the pieces.
    EXPECT_EQ(got.errorOffset, whole.errorOffset);
    EXPECT_EQ(got.errorByte, whole.errorByte);
    EXPECT_EQ(got.send, whole.send);
    EXPECT_EQ(got.skipped, whole.skipped);
    EXPECT_EQ(got.skippedCount, whole.skippedCount);
  }
}

// Puts a fault far into the text, many pieces after the start. The tail is a std::string so that
// it can carry a zero byte, which a plain literal would end at.
std::string Long(const std::string& unit, int times, const std::string& tail = "") {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s + tail;
}

// The marks at the start are given whole, alone, unfinished and broken off by another character,
// because a reader of single bytes must hold them back until it knows which it has.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextInPieces,
    ::testing::Values(
        PieceCase{"WordsAndBlankRuns", "  CQ  de\r\n\r\n\tZeltran   73 \n\n"},
        PieceCase{"ByteOrderMark", "\xEF\xBB\xBFparis"},
        PieceCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF"},
        PieceCase{"BeginningOfAMarkOnly", "\xEF\xBB"},
        PieceCase{"NotAMarkAfterAll", "\xEF\xBBx"},
        PieceCase{"MultiByteCharacters", "\xC3\xBC\xC3\x9C \xE2\x80\x9Chi\xE2\x80\x9D \xF0\x9F\x98\x80 ok \xC3\xB1"},
        PieceCase{"SkippedAmongWords", "a+b [c] *d* \xC3\xA9t\xC3\xA9 e"},
        PieceCase{"EndOfFileMarkAtTheEnd", "dos\x1A", TextEncoding::Cp437},
        PieceCase{"EndOfFileMarkMidway", "dos\x1A more", TextEncoding::Cp437},
        PieceCase{"EndOfFileMarkAtTheEndUtf8", "dos text\x1A"},
        PieceCase{"Cp437Letters", "\x84\x8E \xA4\xFFx \x81", TextEncoding::Cp437},
        PieceCase{"ControlByteLate", Long("paris ", 200, std::string("x\0y", 3))},
        PieceCase{"MalformedLate", Long("paris ", 150, "caf\xE9 au lait")},
        PieceCase{"CutShortAtTheEnd", Long("ab ", 30, "\xE2\x82")},
        PieceCase{"BadContinuation", Long("ab ", 30, "\xE2\x28\xA1 x")},
        PieceCase{"Surrogate", "ab\xED\xA0\x80"},
        PieceCase{"LoneContinuationByte", "ab\x80" "cd"},
        PieceCase{"BlanksOnly", " \r\n\t \xC2\xA0 "}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TextSkipped, OnlyTheLowestKindsAreKeptWithTheirCountsAndAllAreCounted) {
  // Every character from U+0100 to U+13FF that has no code, twice, highest
  // first, then three of U+0101 again: thousands of kinds.
  std::string in;
  std::size_t expectedCount = 0;
  std::vector<char32_t> noCode;
  for (char32_t cp = 0x13FF; cp >= 0x100; --cp) {
    // Characters that can be sent are passed over, so each one put into the text has to be counted
    // as skipped.
    if (MorseByteFor(cp) >= 0 || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    noCode.push_back(cp);
    for (int k = 0; k < 2; ++k) {
      // U+0101, for instance, becomes C4 81, and U+13FF becomes E1 8F BF.
      if (cp < 0x800) {  // two bytes, from U+0800 on three
        in.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      } else {
        in.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        in.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      }
      in.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      in += " e ";
      // Counted by character, not by byte. The "e" between them can be sent and adds nothing.
      expectedCount += 1;
    }
  }
  in += "\xC4\x81\xC4\x81\xC4\x81";
  // U+0101 comes back after the kinds below and above it have been seen, so its count must have
  // been kept: 2 + 3 = 5.
  expectedCount += 3;
  // The characters were gathered from the highest down; sorted, the first entries are the ones
  // that must remain.
  std::sort(noCode.begin(), noCode.end());
  ASSERT_GT(noCode.size(), 1000u);
  // Pieces of three bytes against the text in a single piece.
  for (std::size_t size : {std::size_t{3}, in.size()}) {
    const PreparedText t = InPieces(in, TextEncoding::Utf8, size);
    ASSERT_EQ(t.error, PreparedText::kNone);
    EXPECT_EQ(t.skippedCount, expectedCount);
    // The text holds more kinds than are kept. As the lowest arrive last, they must push out
    // higher ones already held, while skippedCount goes on counting those too.
    ASSERT_EQ(t.skipped.size(), kSkippedKinds);
    std::size_t i = 0;
    // The kept kinds come in ascending order, so they are compared one by one with the start of
    // noCode.
    for (const auto& [cp, count] : t.skipped) {
      EXPECT_EQ(cp, noCode[i]) << i;
      EXPECT_EQ(count, cp == 0x101 ? 5u : 2u) << std::hex << static_cast<unsigned>(cp);
      ++i;
    }
  }
}

// ---- the samples ------------------------------------------------------------------

std::vector<float> OnePiece(const RenderParams& p, const std::string& text) {
  // The reference for Streamed: text, keying and samples are each finished before the next step
  // begins, so the full length is known when rendering starts.
  const PreparedText t = PrepareText(text, TextEncoding::Utf8);
  std::int64_t total = 0;
  const std::vector<KeyedTone> tones = KeyBytes(t.send, p.dotMs, p.spacing, &total);
  std::vector<float> out;
  EXPECT_TRUE(RenderMorse(p, tones, total, [&](const float* s, int n) {
    out.insert(out.end(), s, s + n);
    return true;
  }));
  return out;
}

// The same three steps run side by side, piece by piece. Each keeps its own state: r the
// unfinished text, k the place in time and m the place in the audio.
std::vector<float> Streamed(const RenderParams& p, const std::string& text, std::size_t size) {
  std::vector<float> out;
  const SampleSink sink = [&](const float* s, int n) {
    out.insert(out.end(), s, s + n);
    return true;
  };
  TextReading r;
  Keying k;
  // The timing must be set before the first KeyMore, and the rendering begun before the first
  // tones are handed on.
  k.timing = ProgramTiming(p.dotMs, p.spacing);
  MorseRendering m;
  BeginRendering(m, p);
  std::string send;
  std::vector<KeyedTone> tones;
  auto handOn = [&] {
    // Only the tones of this piece may be handed on; left in place, the earlier ones would be
    // rendered twice.
    tones.clear();
    KeyMore(k, send, tones);
    // These bytes are keyed now and must not be keyed again with the next piece.
    send.clear();
    EXPECT_TRUE(RenderTones(m, tones.data(), tones.size(), sink));
  };
  for (std::size_t at = 0; at < text.size(); at += size) {
    TakeText(r, std::string_view(text).substr(at, size), send);
    handOn();
  }
  EndText(r, send);
  // EndText may still have added to send, so the last bytes are keyed and rendered before the end
  // is set.
  handOn();
  // The length comes from the keying and is known only now; it decides how much silence follows
  // the last tone.
  EXPECT_TRUE(EndRendering(m, k.endMs, sink));
  return out;
}

TEST(StreamedRender, EveryPieceSizeGivesTheSamplesOfTheWhole) {
  struct Case {
    audio::Wave wave;
    int rate, dotMs, spacing;
  };
  // The rates matter as much as the carriers: at 44100 a dot of 47 ms is 2072.7 samples, so a
  // rendering that rounded anew at each piece would drift from the whole.
  const Case cases[] = {{audio::Wave::Sine, 48000, 25, 0},
                        {audio::Wave::Square, 44100, 47, 3},
                        {audio::Wave::Staircase, 8000, 30, 1}};
  // Holds runs of blanks, letters of two bytes and characters that are skipped, so that small
  // pieces cut through each of them.
  const std::string text = "CQ CQ de Zeltran:  paris 73, \xC3\xBC\xC3\xB1 = ok?\n+ [x] 0123 ...\r\n e  t ";
  for (const Case& c : cases) {
    RenderParams p;
    p.wave = c.wave;
    p.sampleRate = c.rate;
    p.dotMs = c.dotMs;
    p.spacing = c.spacing;
    const std::vector<float> whole = OnePiece(p, text);
    // Two empty renders would be equal and prove nothing.
    ASSERT_GT(whole.size(), 0u);
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{13}, text.size()}) {
      const std::vector<float> got = Streamed(p, text, size);
      // The length is checked first, for a plainer message. The samples are then compared inside
      // EXPECT_TRUE, so that a failure does not print the vectors.
      ASSERT_EQ(got.size(), whole.size()) << "pieces of " << size << ", rate " << c.rate;
      // Bit for bit, not within a tolerance.
      EXPECT_TRUE(got == whole) << "pieces of " << size << ", rate " << c.rate;
    }
  }
}

}  // namespace
