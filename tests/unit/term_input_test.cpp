// SPDX-License-Identifier: GPL-3.0-or-later
// Terminal input decoder: key sequences, mouse reports, text, timing.
#include "platform/term_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Feeds byte strings to a TermDecoder and compares the InputEvents it appends with expected lists.
// Small builders make the expected events, and the equality and printing functions sit in plat
// itself so that GoogleTest finds them by argument-dependent lookup. Table tests go through
// CheckCases, which decodes the bytes with new decoders, once whole and once byte by byte, and
// ends with Expire. The timing and mouse tests drive a decoder directly, because there the held
// bytes, the deadline or the pressed buttons carry over from one Feed to the next. Time is just a
// number passed in, so nothing here sleeps.
bool operator==(const InputEvent& a, const InputEvent& b) {
  // Fields that the kind does not use are compared as well, so an expected event matches only if
  // the decoder leaves those fields as a default-constructed InputEvent has them.
  return a.kind == b.kind && a.ch == b.ch && a.scan == b.scan && a.buttons == b.buttons &&
         a.col == b.col && a.row == b.row && a.codepoint == b.codepoint;
}

void PrintTo(const InputEvent& e, std::ostream* os) {
  switch (e.kind) {
    // The int braces make the 8-bit fields print as numbers; a uint8_t sent to a stream comes out
    // as a character, and a zero or control code would be unreadable in a failure message.
    case InputEvent::Key: *os << "Key(" << int{e.ch} << "," << int{e.scan} << ")"; break;
    case InputEvent::Mouse:
      *os << "Mouse(buttons " << int{e.buttons} << ", col " << e.col << ", row " << e.row << ")";
      break;
    case InputEvent::Break: *os << "Break"; break;
    // The conversion to uint32_t is needed to print a number, since C++20 deletes the narrow
    // stream's insertion of char32_t.
    case InputEvent::Refused: *os << "Refused(U+" << std::hex << std::uint32_t{e.codepoint} << ")"; break;
  }
}

namespace {

using Events = std::vector<InputEvent>;

// Takes ints so that a test can write 'a', 0x81 or 27 without casts; both values must fit in 8
// bits, or the casts below cut them down.
InputEvent K(int ch, int scan) {
  InputEvent e;
  e.kind = InputEvent::Key;
  e.ch = static_cast<std::uint8_t>(ch);
  e.scan = static_cast<std::uint8_t>(scan);
  return e;
}

// With ch at zero the scan field alone names the key. That separates Up, X(72), from keypad 8,
// which is K('8', 72).
InputEvent X(int scan) { return K(0, scan); }  // extended key

// The buttons form a bit mask of what is down after the report: 1 left, 2 right, 4 middle, so 3 is
// left and right together. Column and row count from 0, while terminal reports count from 1: a
// report of cell 10;5 is expected as col 9, row 4.
InputEvent M(int buttons, int col, int row) {
  InputEvent e;
  e.kind = InputEvent::Mouse;
  e.buttons = static_cast<std::uint8_t>(buttons);
  e.col = static_cast<std::uint16_t>(col);
  e.row = static_cast<std::uint16_t>(row);
  return e;
}

InputEvent Brk() {
  InputEvent e;
  e.kind = InputEvent::Break;
  return e;
}

// Expected for well-formed text that has no character code to deliver; the code point is kept so
// that a test can tell which character was turned away.
InputEvent Refused(char32_t cp) {
  InputEvent e;
  e.kind = InputEvent::Refused;
  e.codepoint = cp;
  return e;
}

const InputEvent kEscapeKey = K(27, 1);

// Passes the length along with the pointer, so a zero byte is input like the rest. Events are
// added to the end of out, which is why tests that reuse a vector clear it or expect the earlier
// events too.
void Feed(TermDecoder& d, std::string_view bytes, std::int64_t now, Events& out) {
  d.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), now, out);
}

// All bytes in one read, then the timeout.
Events DecodeWhole(std::string_view bytes) {
  TermDecoder d;
  Events out;
  Feed(d, bytes, 1000, out);
  // Expire takes no time argument: calling it is the timeout. Without it, input that ends in held
  // bytes, such as a lone ESC, would yield no event for them.
  d.Expire(out);
  return out;
}

// One byte per read with no timeout in between, then the timeout.
Events DecodeBytewise(std::string_view bytes) {
  TermDecoder d;
  Events out;
  // The view points at the loop's own copy of the byte, which is gone by the next read, so the
  // decoder has to copy the bytes it holds. The time stays at 1000, so no deadline is reached
  // between the reads.
  for (char c : bytes) Feed(d, std::string_view(&c, 1), 1000, out);
  d.Expire(out);
  return out;
}

struct Case {
  const char* name;
  // A std::string can hold a zero byte, which the Ctrl-@ case needs. That case builds its string
  // by count, because conversion from a plain literal would stop at the zero.
  std::string bytes;
  Events want;
};

// Every case must decode the same whether the terminal's bytes arrive in
// one read or one byte at a time.
void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The checks below do not stop at a failure, so the trace is what tells which case of the
    // table went wrong.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeWhole(c.bytes), c.want);
    EXPECT_EQ(DecodeBytewise(c.bytes), c.want);
  }
}

// Keeping ESC in a literal of its own matters because a \x escape takes in all the hex digits that
// follow it: \x1b written directly before 0 would be read as the single number 1b0.
std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

// ---------------------------------------------------------------------------
// Ordinary keys

TEST(TermInputKeys, ControlAndSpecialBytes) {
  // A Ctrl-letter is the letter's place in the alphabet with the scan code of its key: Ctrl-K is
  // 11 with scan 37. Bytes 8, 9, 10 and 13 are the exceptions that count as Backspace, Tab and
  // Enter, byte 3 is Break, and byte 0 becomes an extended key. LF is delivered as 13, the same as
  // CR.
  CheckCases({
      {"CR is Enter", "\r", {K(13, 28)}},
      {"LF is Enter", "\n", {K(13, 28)}},
      {"DEL is Backspace", "\x7f", {K(8, 14)}},
      {"BS is Backspace", "\b", {K(8, 14)}},
      {"Tab", "\t", {K(9, 15)}},
      {"space", " ", {K(32, 57)}},
      {"back-quote", "`", {K(96, 41)}},
      {"Ctrl-A", "\x01", {K(1, 30)}},
      {"Ctrl-B", "\x02", {K(2, 48)}},
      {"Ctrl-D", "\x04", {K(4, 32)}},
      {"Ctrl-K", "\x0b", {K(11, 37)}},
      {"Ctrl-L", "\x0c", {K(12, 38)}},
      {"Ctrl-N", "\x0e", {K(14, 49)}},
      {"Ctrl-Q", "\x11", {K(17, 16)}},
      {"Ctrl-Z", "\x1a", {K(26, 44)}},
      {"Ctrl-@", std::string(1, '\0'), {X(3)}},
      {"Ctrl-Backslash", "\x1c", {K(28, 43)}},
      {"Ctrl-C is Break, not a key", "\x03", {Brk()}},
      {"Break between keys", "a\x03" "b", {K('a', 30), Brk(), K('b', 48)}},
  });
}

TEST(TermInputKeys, PrintableAscii) {
  CheckCases({
      {"a", "a", {K('a', 30)}},
      {"A", "A", {K('A', 30)}},
      {"m", "m", {K('m', 50)}},
      {"1", "1", {K('1', 2)}},
      {"0", "0", {K('0', 11)}},
      {"!", "!", {K('!', 2)}},
      {"minus", "-", {K('-', 12)}},
      {"equals", "=", {K('=', 13)}},
      {"slash", "/", {K('/', 53)}},
      {"tilde", "~", {K('~', 41)}},
      {"word", "Hi 5", {K('H', 35), K('i', 23), K(' ', 57), K('5', 6)}},
  });
  // Every printable character is itself with a real scan code; both cases
  // of a letter and its Ctrl form share the letter's scan code.
  for (int c = 0x20; c < 0x7F; ++c) {
    SCOPED_TRACE(c);
    const Events got = DecodeWhole(std::string(1, static_cast<char>(c)));
    // Has to be an ASSERT: it leaves the test before got[0] is read from an empty vector.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, InputEvent::Key);
    EXPECT_EQ(got[0].ch, c);
    EXPECT_GE(got[0].scan, 2);
    // The bounds are the lowest and highest codes in this range of characters: 2 is the key of 1
    // and !, 57 is the space bar.
    EXPECT_LE(got[0].scan, 57);
  }
  for (char c = 'a'; c <= 'z'; ++c) {
    SCOPED_TRACE(c);
    // Indexing without a size check holds here because the loop above ends the test unless each
    // printable character gives exactly one event.
    const std::uint8_t lower = DecodeWhole(std::string(1, c))[0].scan;
    EXPECT_EQ(DecodeWhole(std::string(1, static_cast<char>(c - 32)))[0].scan, lower);
    // These five letters have Ctrl bytes that mean something else: 3 is Break, and 8, 9, 10 and 13
    // arrive as Backspace, Tab and Enter with those keys' scan codes. For the rest the byte is
    // worked out from the letter, so k gives 11.
    if (c != 'c' && c != 'h' && c != 'i' && c != 'j' && c != 'm') {
      EXPECT_EQ(DecodeWhole(std::string(1, static_cast<char>(c - 'a' + 1)))[0],
                K(c - 'a' + 1, lower));
    }
  }
}

// ---------------------------------------------------------------------------
// Extended keys

TEST(TermInputKeys, FunctionKeys) {
  // The number in the vt form has no fixed distance to the scan code. It skips 16 and 22, so F5 is
  // 15 for scan 63 but F6 is 17 for scan 64, and F11 and F12 leave the run altogether for 133 and
  // 134.
  CheckCases({
      {"F1 SS3", Esc("OP"), {X(59)}},
      {"F2 SS3", Esc("OQ"), {X(60)}},
      {"F3 SS3", Esc("OR"), {X(61)}},
      {"F4 SS3", Esc("OS"), {X(62)}},
      {"F1 vt", Esc("[11~"), {X(59)}},
      {"F2 vt", Esc("[12~"), {X(60)}},
      {"F3 vt", Esc("[13~"), {X(61)}},
      {"F4 vt", Esc("[14~"), {X(62)}},
      {"F5", Esc("[15~"), {X(63)}},
      {"F6", Esc("[17~"), {X(64)}},
      {"F7", Esc("[18~"), {X(65)}},
      {"F8", Esc("[19~"), {X(66)}},
      {"F9", Esc("[20~"), {X(67)}},
      {"F10", Esc("[21~"), {X(68)}},
      {"F11", Esc("[23~"), {X(133)}},
      {"F12", Esc("[24~"), {X(134)}},
      {"linux F1", Esc("[[A"), {X(59)}},
      {"linux F2", Esc("[[B"), {X(60)}},
      {"linux F3", Esc("[[C"), {X(61)}},
      {"linux F4", Esc("[[D"), {X(62)}},
      {"linux F5", Esc("[[E"), {X(63)}},
  });
}

TEST(TermInputKeys, ModifiedFunctionKeys) {
  // The modifier number is 1 plus a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8, so 6 is Ctrl with
  // Shift and 8 is the first three together. For F1 to F10 the codes run on from 84 with Shift, 94
  // with Ctrl and 104 with Alt: Ctrl-F6 is 94 + 5 = 99. F11 and F12 have pairs of their own from
  // 135 to 140.
  CheckCases({
      {"Shift-F1", Esc("[1;2P"), {X(84)}},
      {"Shift-F4", Esc("[1;2S"), {X(87)}},
      {"Shift-F5", Esc("[15;2~"), {X(88)}},
      {"Shift-F10", Esc("[21;2~"), {X(93)}},
      {"Ctrl-F1", Esc("[1;5P"), {X(94)}},
      {"Ctrl-F2", Esc("[1;5Q"), {X(95)}},
      {"Ctrl-F6", Esc("[17;5~"), {X(99)}},
      {"Ctrl-F10", Esc("[21;5~"), {X(103)}},
      {"Alt-F1", Esc("[1;3P"), {X(104)}},
      {"Alt-F2", Esc("[1;3Q"), {X(105)}},
      {"Alt-F6", Esc("[17;3~"), {X(109)}},
      {"Alt-F7", Esc("[18;3~"), {X(110)}},
      {"Alt-F9", Esc("[20;3~"), {X(112)}},
      {"Alt-F10", Esc("[21;3~"), {X(113)}},
      {"Shift-F11", Esc("[23;2~"), {X(135)}},
      {"Shift-F12", Esc("[24;2~"), {X(136)}},
      {"Ctrl-F11", Esc("[23;5~"), {X(137)}},
      {"Ctrl-F12", Esc("[24;5~"), {X(138)}},
      {"Alt-F11", Esc("[23;3~"), {X(139)}},
      {"Alt-F12", Esc("[24;3~"), {X(140)}},
      // Several modifiers: Alt before Ctrl before Shift; Meta counts as Alt.
      {"Shift+Alt-F2", Esc("[1;4Q"), {X(105)}},
      {"Ctrl+Shift-F4", Esc("[1;6S"), {X(97)}},
      {"Ctrl+Alt-F3", Esc("[1;7R"), {X(106)}},
      {"all-F5", Esc("[15;8~"), {X(108)}},
      {"Meta-F1", Esc("[1;9P"), {X(104)}},
      {"Ctrl+Shift-F10", Esc("[21;6~"), {X(103)}},
      // Older terminals put the modifier after SS3.
      {"Ctrl-F1 SS3", Esc("O5P"), {X(94)}},
      // rxvt and linux-console shifted function keys.
      {"rxvt Shift-F3", Esc("[25~"), {X(86)}},
      {"rxvt Shift-F4", Esc("[26~"), {X(87)}},
      {"rxvt Shift-F5", Esc("[28~"), {X(88)}},
      {"rxvt Shift-F6", Esc("[29~"), {X(89)}},
      {"rxvt Shift-F7", Esc("[31~"), {X(90)}},
      {"rxvt Shift-F10", Esc("[34~"), {X(93)}},
      {"rxvt Ctrl-F1", Esc("[11^"), {X(94)}},
      // ESC before a whole sequence is Alt with that key.
      {"ESC ESC F5", Esc("\x1b[15~"), {X(108)}},
      {"ESC ESC F1", Esc("\x1bOP"), {X(104)}},
      {"ESC ESC Ctrl-F1", Esc("\x1b[1;5P"), {X(104)}},
  });
}

TEST(TermInputKeys, CursorKeys) {
  // Terminals differ in how they send one key, so Home appears in four spellings with one result.
  // A modifier number of 1 means none and must give the plain key. Shift-Tab keeps Tab's scan code
  // 15 but has ch 0, which sets it apart from Tab.
  CheckCases({
      {"Home", Esc("[H"), {X(71)}},
      {"Home SS3", Esc("OH"), {X(71)}},
      {"Home vt", Esc("[1~"), {X(71)}},
      {"Home rxvt", Esc("[7~"), {X(71)}},
      {"Up", Esc("[A"), {X(72)}},
      {"Up SS3", Esc("OA"), {X(72)}},
      {"PgUp", Esc("[5~"), {X(73)}},
      {"Left", Esc("[D"), {X(75)}},
      {"Left SS3", Esc("OD"), {X(75)}},
      {"Right", Esc("[C"), {X(77)}},
      {"Right SS3", Esc("OC"), {X(77)}},
      {"End", Esc("[F"), {X(79)}},
      {"End SS3", Esc("OF"), {X(79)}},
      {"End vt", Esc("[4~"), {X(79)}},
      {"End rxvt", Esc("[8~"), {X(79)}},
      {"Down", Esc("[B"), {X(80)}},
      {"Down SS3", Esc("OB"), {X(80)}},
      {"PgDn", Esc("[6~"), {X(81)}},
      {"Insert", Esc("[2~"), {X(82)}},
      {"Delete", Esc("[3~"), {X(83)}},
      {"Shift-Tab", Esc("[Z"), {X(15)}},
      {"explicit no modifier", Esc("[1;1A"), {X(72)}},
  });
}

TEST(TermInputKeys, ModifiedCursorKeys) {
  // The Alt codes are the plain scan code plus 80: Left is 75 and Alt-Left 155. The Ctrl codes
  // follow no such rule, since Left moves by 40 to 115 but Up by 69 to 141. In the rxvt forms a
  // final ^ or a lower-case letter after ESC O means Ctrl, and a lower-case letter after ESC [
  // means Shift.
  CheckCases({
      {"Ctrl-Left", Esc("[1;5D"), {X(115)}},
      {"Ctrl-Right", Esc("[1;5C"), {X(116)}},
      {"Ctrl-End", Esc("[1;5F"), {X(117)}},
      {"Ctrl-PgDn", Esc("[6;5~"), {X(118)}},
      {"Ctrl-Home", Esc("[1;5H"), {X(119)}},
      {"Ctrl-PgUp", Esc("[5;5~"), {X(132)}},
      {"Ctrl-Up", Esc("[1;5A"), {X(141)}},
      {"Ctrl-Down", Esc("[1;5B"), {X(145)}},
      {"Ctrl-Insert", Esc("[2;5~"), {X(146)}},
      {"Ctrl-Delete", Esc("[3;5~"), {X(147)}},
      {"Ctrl-Home vt", Esc("[1;5~"), {X(119)}},
      {"Ctrl-End vt", Esc("[4;5~"), {X(117)}},
      {"Alt-Home", Esc("[1;3H"), {X(151)}},
      {"Alt-Up", Esc("[1;3A"), {X(152)}},
      {"Alt-PgUp", Esc("[5;3~"), {X(153)}},
      {"Alt-Left", Esc("[1;3D"), {X(155)}},
      {"Alt-Right", Esc("[1;3C"), {X(157)}},
      {"Alt-End", Esc("[1;3F"), {X(159)}},
      {"Alt-Down", Esc("[1;3B"), {X(160)}},
      {"Alt-PgDn", Esc("[6;3~"), {X(161)}},
      {"Alt-Insert", Esc("[2;3~"), {X(162)}},
      {"Alt-Delete", Esc("[3;3~"), {X(163)}},
      {"Ctrl+Alt-Left", Esc("[1;7D"), {X(155)}},
      {"Ctrl+Shift-Right", Esc("[1;6C"), {X(116)}},
      {"ESC ESC Left", Esc("\x1b[D"), {X(155)}},
      {"ESC ESC Up SS3", Esc("\x1bOA"), {X(152)}},
      {"ESC ESC Delete", Esc("\x1b[3~"), {X(163)}},
      // Shift has no DOS code for these: the key itself.
      {"Shift-Up", Esc("[1;2A"), {X(72)}},
      {"Shift-Home", Esc("[1;2H"), {X(71)}},
      {"Shift-End", Esc("[1;2F"), {X(79)}},
      {"Shift-Delete", Esc("[3;2~"), {X(83)}},
      {"Shift-PgDn", Esc("[6;2~"), {X(81)}},
      {"rxvt Shift-Up", Esc("[a"), {X(72)}},
      {"rxvt Ctrl-Left", Esc("Od"), {X(115)}},
      {"rxvt Ctrl-PgUp", Esc("[5^"), {X(132)}},
  });
}

TEST(TermInputKeys, KeypadApplicationMode) {
  // These keys carry both a character and the keypad's scan code, so keypad 0 shares 82 with
  // Insert but has a nonzero ch. In these cases the last byte is the character plus 64: p is 112,
  // and 112 - 64 is 48, the digit 0.
  CheckCases({
      {"keypad Enter", Esc("OM"), {K(13, 28)}},
      {"keypad 0", Esc("Op"), {K('0', 82)}},
      {"keypad 8", Esc("Ox"), {K('8', 72)}},
      {"keypad plus", Esc("Ok"), {K('+', 78)}},
      {"keypad minus", Esc("Om"), {K('-', 74)}},
  });
}

TEST(TermInputKeys, AltWithPrintableKeys) {
  // The letters stand in keyboard order, row by row, so that the scan codes below run 16 to 25, 30
  // to 38 and 44 to 50.
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  // Must stay the same length as letters and in the same order, because the loop indexes both with
  // one counter.
  const int scans[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                       33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  std::vector<Case> cases;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char lower = letters[i];
    const char upper = static_cast<char>(lower - 32);
    cases.push_back({"Alt-letter", Esc(std::string(1, lower)), {X(scans[i])}});
    // Shift makes no difference to an Alt code. For upper-case O the bytes are also the start of
    // an SS3 sequence, so that case gets its event only from the final Expire.
    cases.push_back({"Alt-Shift-letter", Esc(std::string(1, upper)), {X(scans[i])}});
  }
  for (int d = 1; d <= 9; ++d) {
    // Alt codes on the digit row are the key's scan code plus 118: Alt-1 is 2 + 118 = 120. The key
    // 0 lies after 9, so it goes on to 129, with minus and equals behind it.
    cases.push_back({"Alt-digit", Esc(std::string(1, static_cast<char>('0' + d))), {X(119 + d)}});
  }
  cases.push_back({"Alt-0", Esc("0"), {X(129)}});
  cases.push_back({"Alt-minus", Esc("-"), {X(130)}});
  cases.push_back({"Alt-equals", Esc("="), {X(131)}});
  // No DOS Alt code: the Escape key, then the character.
  cases.push_back({"ESC dot", Esc("."), {kEscapeKey, K('.', 52)}});
  cases.push_back({"ESC space", Esc(" "), {kEscapeKey, K(' ', 57)}});
  cases.push_back({"ESC CR", Esc("\r"), {kEscapeKey, K(13, 28)}});
  cases.push_back({"ESC Ctrl-C", Esc("\x03"), {kEscapeKey, Brk()}});
  cases.push_back({"ESC ü", Esc("\xc3\xbc"), {kEscapeKey, K(0x81, 0)}});
  // The introducers on their own, once the timeout has passed.
  cases.push_back({"ESC O alone is Alt-O", Esc("O"), {X(24)}});
  // There is no Alt code for the bracket, so giving up on the sequence yields two ordinary keys,
  // unlike ESC O above.
  cases.push_back({"ESC [ alone", Esc("["), {kEscapeKey, K('[', 26)}});
  // Only the last ESC can join with what follows. The one before it becomes an Escape key of its
  // own, and the second with x is Alt-X.
  cases.push_back({"ESC ESC x", Esc("\x1bx"), {kEscapeKey, X(45)}});
  cases.push_back({"ESC ESC alone", Esc("\x1b"), {kEscapeKey, kEscapeKey}});
  // With three in a row the first is the Escape key, and the other two with [A are Alt-Up, 72 + 80
  // = 152.
  cases.push_back({"ESC ESC ESC [A", Esc("\x1b\x1b[A"), {kEscapeKey, X(152)}});
  CheckCases(cases);
}

// ---------------------------------------------------------------------------
// Timing

TEST(TermInputTiming, LoneEscapeWaitsForTheTimeout) {
  TermDecoder d;
  Events out;
  // A deadline of -1 means that no bytes are held and there is nothing to wait for.
  EXPECT_EQ(d.Deadline(), -1);
  Feed(d, "\x1b", 500, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Deadline(), 500 + TermDecoder::kEscapeTimeoutMs);
  d.Expire(out);
  EXPECT_EQ(out, Events{kEscapeKey});
  EXPECT_EQ(d.Deadline(), -1);
  // Nothing is left over for the next key.
  out.clear();
  // Had the ESC stayed behind, this x would come out as Alt-X, X(45), and not as the plain letter.
  Feed(d, "x", 600, out);
  EXPECT_EQ(out, Events{K('x', 45)});
  EXPECT_EQ(d.Deadline(), -1);
}

TEST(TermInputTiming, EscapeThenLetterBeforeTheTimeoutIsAlt) {
  TermDecoder d;
  Events out;
  Feed(d, "\x1b", 500, out);
  // Only 10 ms after the ESC, so it is still held and the two bytes make one key.
  Feed(d, "x", 510, out);
  EXPECT_EQ(out, Events{X(45)});
  EXPECT_EQ(d.Deadline(), -1);
}

TEST(TermInputTiming, EscapeThenLetterAfterTheTimeoutIsTwoKeys) {
  TermDecoder d;
  Events out;
  Feed(d, "\x1b", 500, out);
  // Expire has to come before the next Feed, as a timer set for 525 would fire ahead of a byte
  // read at 530. Without this call the same two bytes are Alt-X, as in the test above.
  d.Expire(out);
  Feed(d, "x", 530, out);
  EXPECT_EQ(out, (Events{kEscapeKey, K('x', 45)}));
}

TEST(TermInputTiming, SequenceSplitAcrossReads) {
  TermDecoder d;
  Events out;
  Feed(d, "\x1b[", 500, out);
  EXPECT_TRUE(out.empty());
  // 500 plus the timeout of 25 ms. The number is written out here, so a change to kEscapeTimeoutMs
  // must be carried into these tests.
  EXPECT_EQ(d.Deadline(), 525);
  Feed(d, "1", 505, out);
  // The deadline counts from the first held byte.
  EXPECT_EQ(d.Deadline(), 525);
  Feed(d, "5~", 510, out);
  EXPECT_EQ(out, Events{X(63)});
  EXPECT_EQ(d.Deadline(), -1);
}

TEST(TermInputTiming, NewHeldBytesGetANewDeadline) {
  TermDecoder d;
  Events out;
  Feed(d, "\x1b", 500, out);
  // The a completes Alt-A and empties the hold; the ESC after it starts a new one, so the deadline
  // is 510 + 25 and not 500 + 25.
  Feed(d, "a\x1b", 510, out);
  EXPECT_EQ(out, Events{X(30)});
  EXPECT_EQ(d.Deadline(), 535);
  Feed(d, "\x1b", 520, out);  // ESC ESC may still begin an Alt sequence
  EXPECT_EQ(d.Deadline(), 535);
  d.Expire(out);
  EXPECT_EQ(out, (Events{X(30), kEscapeKey, kEscapeKey}));
}

TEST(TermInputTiming, EscapeFollowedByEscapeInOneRead) {
  TermDecoder d;
  Events out;
  Feed(d, "\x1b\x1b", 500, out);
  // Even the first ESC is not reported yet, since both may still be the start of an Alt sequence
  // such as ESC ESC [A.
  EXPECT_TRUE(out.empty());
  Feed(d, "q", 505, out);
  EXPECT_EQ(out, (Events{kEscapeKey, X(16)}));
  EXPECT_EQ(d.Deadline(), -1);
}

TEST(TermInputTiming, UnfinishedSequenceIsDroppedOnExpire) {
  TermDecoder d;
  Events out;
  Feed(d, "\x1b[1;5", 500, out);
  EXPECT_EQ(d.Deadline(), 525);
  // Once a parameter has followed ESC [, the timeout discards everything held. ESC [ by itself is
  // treated otherwise and comes out as Escape and a bracket.
  d.Expire(out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Deadline(), -1);
  // If the held bytes had survived, this A would complete Ctrl-Up, X(141).
  Feed(d, "A", 600, out);
  EXPECT_EQ(out, Events{K('A', 30)});
}

TEST(TermInputTiming, SplitUtf8IsHeldThenDroppedOnExpire) {
  TermDecoder d;
  Events out;
  Feed(d, "\xc3", 500, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Deadline(), 525);
  Feed(d, "\xbc", 505, out);
  EXPECT_EQ(out, Events{K(0x81, 0)});
  EXPECT_EQ(d.Deadline(), -1);

  out.clear();
  // The first two of the euro sign's three bytes. If they outlived the timeout, the third byte
  // would complete the character and add a Refused(0x20AC) to the list.
  Feed(d, "\xe2\x82", 600, out);
  EXPECT_NE(d.Deadline(), -1);
  d.Expire(out);
  Feed(d, "\xac", 700, out);  // a stray continuation byte now
  Feed(d, "z", 700, out);
  EXPECT_EQ(out, Events{K('z', 44)});
}

TEST(TermInputTiming, MouseReportSplitAcrossReads) {
  TermDecoder d;
  Events out;
  Feed(d, "\x1b[<0;1", 500, out);
  Feed(d, "0;5", 502, out);
  EXPECT_TRUE(out.empty());
  Feed(d, "M", 504, out);
  EXPECT_EQ(out, Events{M(1, 9, 4)});

  out.clear();
  // The M would end an ordinary sequence, but here three more bytes must follow: button, column
  // and row. The next two, a space and a star, must not be taken for keys.
  Feed(d, "\x1b[M", 600, out);
  Feed(d, std::string("\x20\x2a"), 601, out);
  EXPECT_TRUE(out.empty());
  // The three bytes less 32 are 0, 10 and 5: the left button at cell 10;5, the same event as from
  // the numbered form above.
  Feed(d, std::string("\x25"), 602, out);
  EXPECT_EQ(out, Events{M(1, 9, 4)});
}

// ---------------------------------------------------------------------------
// Mouse

// A report string in legacy form: each value + 32.
std::string Legacy(int b, int x, int y) {
  std::string s = "\x1b[M";
  s.push_back(static_cast<char>(b + 32));
  // The largest position that fits is 223, which makes byte 255; anything above it would wrap
  // round in the cast.
  s.push_back(static_cast<char>(x + 32));
  s.push_back(static_cast<char>(y + 32));
  return s;
}

TEST(TermInputMouse, SgrButtonsAreLevelsKeptAcrossReports) {
  // One decoder for the whole sequence: the buttons are state.
  struct Step {
    const char* name;
    std::string bytes;
    Events want;
  };
  // The low two bits of the first number name the button: 0 left, 1 middle, 2 right, 3 none.
  // Adding 4 or 16 marks Shift or Ctrl, 32 marks motion and 64 the wheel; a final M is a press and
  // m a release. The order of the steps matters, because each expected mask includes buttons still
  // down from earlier ones: the right press gives 3 since left is held. Positions are limited to 0
  // to 999.
  const std::vector<Step> steps = {
      {"left press", Esc("[<0;10;5M"), {M(1, 9, 4)}},
      {"drag", Esc("[<32;12;6M"), {M(1, 11, 5)}},
      {"right press too", Esc("[<2;12;6M"), {M(3, 11, 5)}},
      {"left release", Esc("[<0;12;6m"), {M(2, 11, 5)}},
      {"move without buttons keeps right", Esc("[<35;20;7M"), {M(2, 19, 6)}},
      {"right release", Esc("[<2;20;7m"), {M(0, 19, 6)}},
      {"middle press", Esc("[<1;1;1M"), {M(4, 0, 0)}},
      {"middle release", Esc("[<1;1;1m"), {M(0, 0, 0)}},
      {"wheel gives nothing", Esc("[<64;3;3M"), {}},
      {"wheel down gives nothing", Esc("[<65;3;3M"), {}},
      {"Ctrl+left press", Esc("[<16;3;3M"), {M(1, 2, 2)}},
      {"Shift+left release", Esc("[<4;3;3m"), {M(0, 2, 2)}},
      {"both at once", Esc("[<0;80;25M") + Esc("[<2;80;25M"), {M(1, 79, 24), M(3, 79, 24)}},
      {"legacy release clears all", Legacy(3, 80, 25), {M(0, 79, 24)}},
      {"cell 0 clamps", Esc("[<35;0;0M"), {M(0, 0, 0)}},
      {"huge cell clamps", Esc("[<35;5000;99999999M"), {M(0, 999, 999)}},
      {"missing field swallowed", Esc("[<0;5M"), {}},
      {"empty field swallowed", Esc("[<0;;5M"), {}},
      {"between keys", "a" + Esc("[<0;2;2M") + "b", {K('a', 30), M(1, 1, 1), K('b', 48)}},
      {"after that release", Esc("[<0;2;2m"), {M(0, 1, 1)}},
  };
  // Both decoders live through the whole list, so each builds up its own button state from the
  // same reports, one by full reads and one by single bytes.
  TermDecoder whole;
  TermDecoder bytewise;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Events a;
    Feed(whole, s.bytes, 0, a);
    EXPECT_EQ(a, s.want);
    // Checked after the swallowed reports too: a malformed one must be used up entirely and not
    // hold back the next step's bytes.
    EXPECT_EQ(whole.Deadline(), -1);
    Events b;
    for (char c : s.bytes) Feed(bytewise, std::string_view(&c, 1), 0, b);
    EXPECT_EQ(b, s.want);
  }
}

TEST(TermInputMouse, LegacyReports) {
  struct Step {
    const char* name;
    std::string bytes;
    Events want;
  };
  // A release in this form is code 3 and does not say which button, so it clears the whole mask.
  // Position bytes are taken as they are, even where they look like letters or broken UTF-8: 255
  // is 255 - 32 - 1 = 222, and a byte of 16 would fall below zero and becomes 0.
  const std::vector<Step> steps = {
      {"left press", Legacy(0, 10, 5), {M(1, 9, 4)}},
      {"drag", Legacy(32, 11, 5), {M(1, 10, 4)}},
      {"right press", Legacy(2, 11, 5), {M(3, 10, 4)}},
      {"release clears all", Legacy(3, 11, 5), {M(0, 10, 4)}},
      {"middle press", Legacy(1, 1, 1), {M(4, 0, 0)}},
      {"release", Legacy(3, 1, 1), {M(0, 0, 0)}},
      {"far cell byte 255", Legacy(35, 223, 223), {M(0, 222, 222)}},
      {"wheel gives nothing", Legacy(64, 5, 5), {}},
      {"position byte below range clamps", "\x1b[M#\x10\x10", {M(0, 0, 0)}},
      {"report bytes are not keys", Legacy(0, 'A' - 32, 'x' - 32) + Legacy(3, 33, 'x' - 32),
       {M(1, 32, 87), M(0, 32, 87)}},
  };
  TermDecoder d;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Events out;
    Feed(d, s.bytes, 0, out);
    EXPECT_EQ(out, s.want);
  }
}

// ---------------------------------------------------------------------------
// Text

TEST(TermInputText, Utf8ToCodePage437) {
  // Characters outside ASCII arrive as their code page 437 byte with scan code 0. The bytes C3 BC
  // join to 3 * 64 + 0x3C = U+00FC, which is 0x81 there. A valid character with no place in the
  // code page is reported as Refused, so it does not vanish unnoticed.
  CheckCases({
      {"u umlaut", "\xc3\xbc", {K(0x81, 0)}},
      {"n tilde", "\xc3\xb1", {K(0xA4, 0)}},
      {"ae", "\xc3\xa6", {K(0x91, 0)}},
      {"three in a row", "\xc3\xbc\xc3\xb1\xc3\xa6", {K(0x81, 0), K(0xA4, 0), K(0x91, 0)}},
      {"e acute", "\xc3\xa9", {K(0x82, 0)}},
      {"sharp s", "\xc3\x9f", {K(0xE1, 0)}},
      {"pound", "\xc2\xa3", {K(0x9C, 0)}},
      {"box drawing", "\xe2\x95\x90", {K(0xCD, 0)}},
      {"euro refused", "\xe2\x82\xac", {Refused(0x20AC)}},
      {"emoji refused", "\xf0\x9f\x98\x80", {Refused(0x1F600)}},
      {"C1 control refused", "\xc2\x85", {Refused(0x85)}},
      {"text around", "a\xe2\x82\xac" "b", {K('a', 30), Refused(0x20AC), K('b', 48)}},
  });
}

TEST(TermInputText, MalformedUtf8IsDropped) {
  // Bad encoding gives no event at all, not even Refused. The byte that breaks off a character is
  // decoded afresh, so the a after C3 and the ESC after E2 still count. C0 AF would come to a
  // slash if its needless length were accepted, and F4 90 80 80 to 0x110000.
  CheckCases({
      {"lone continuation", "\x80", {}},
      {"continuations", "\xbf\x80\xa0", {}},
      {"lead then ASCII", "\xc3" "a", {K('a', 30)}},
      {"overlong slash", "\xc0\xaf", {}},
      {"overlong 3-byte", "\xe0\x80\xaf", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"above U+10FFFF", "\xf4\x90\x80\x80", {}},
      {"bytes F5..FF", "\xf5\xfe\xff", {}},
      {"truncated before text", "\xe2\x82" "ab", {K('a', 30), K('b', 48)}},
      {"truncated before ESC", "\xe2\x1b[A", {X(72)}},
      {"truncated at end", "\xf0\x9f\x98", {}},
      {"good after bad", "\xff\xc3\xbc", {K(0x81, 0)}},
  });
}

// ---------------------------------------------------------------------------
// Sequences that are not keys

TEST(TermInputSequences, UnknownSequencesAreSwallowed) {
  // A sequence that is understood as complete but has no key must disappear without its bytes
  // showing up as typed text. The reply [1;1R ends like F3 with a modifier, so the modifier 1 that
  // [1;1A accepts for Up must give nothing with R. Of a bracketed paste only the markers go; the
  // text between them comes through as keys.
  CheckCases({
      {"bracketed paste", Esc("[200~") + "hi\r" + Esc("[201~"), {K('h', 35), K('i', 23), K(13, 28)}},
      {"device attributes", Esc("[?1;2c"), {}},
      {"focus in", Esc("[I"), {}},
      {"focus out", Esc("[O"), {}},
      {"unknown number", Esc("[99~"), {}},
      {"unknown modifier", Esc("[1;17A"), {}},
      {"position report", Esc("[1;1R"), {}},
      {"position report row 12", Esc("[12;40R"), {}},
      {"modifyOtherKeys", Esc("[27;5;9~"), {}},
      {"CSI u", Esc("[97;5u"), {}},
      {"sub-parameters", Esc("[1:2A"), {}},
      {"intermediate byte", Esc("[2 q"), {}},
      {"unknown SS3", Esc("Oz"), {}},
      {"linux unknown", Esc("[[Z"), {}},
      {"between keys", "x" + Esc("[>0;95;0c") + "y", {K('x', 45), K('y', 21)}},
  });
}

TEST(TermInputSequences, MalformedSequences) {
  const std::string longDigits = Esc("[") + std::string(200, '1') + "A";
  // Apart from its length this is a proper report for the middle button, so it yields nothing only
  // if the decoder remembers that the sequence grew too long.
  const std::string longSgr = Esc("[<") + std::string(100, '0') + "1;2;3M";
  // A control byte ends a sequence and is then decoded itself, so Ctrl-C still breaks in. An
  // over-long sequence is swallowed up to its final byte: the tail 5~ must not be seen as PgUp,
  // and the letter after the end is an ordinary key again.
  CheckCases({
      {"control byte ends a sequence", Esc("[1\x01"), {K(1, 30)}},
      {"ESC ends a sequence", Esc("[1;5") + Esc("[A"), {X(72)}},
      {"Ctrl-C inside a sequence", Esc("[15\x03"), {Brk()}},
      {"ESC [ then control", Esc("[\x01"), {kEscapeKey, K('[', 26), K(1, 30)}},
      {"SS3 then control", Esc("O\r"), {X(24), K(13, 28)}},
      {"unfinished legacy mouse", Esc("[M!"), {}},
      {"unfinished linux key", Esc("[["), {}},
      {"high byte inside", Esc("[1\xc3\xbc"), {K(0x81, 0)}},
      {"over-long sequence", longDigits + "x", {K('x', 45)}},
      {"over-long with a key-like tail", Esc("[") + std::string(100, '0') + "5~", {}},
      {"over-long mouse report", longSgr + "x", {K('x', 45)}},
      {"over-long with bad byte", Esc("[") + std::string(100, ';') + "\x02", {K(2, 48)}},
      {"over-long SS3", Esc("O") + std::string(100, '5') + "P" + "q", {K('q', 16)}},
      {"over-long after ESC ESC", Esc("\x1b[") + std::string(100, '2') + "~" + "w", {K('w', 17)}},
  });
}

TEST(TermInputSequences, LongSequenceHeldAcrossManyReads) {
  // A sequence that never ends is held only until it grows too long or
  // times out, and swallows its own bytes meanwhile.
  TermDecoder d;
  Events out;
  Feed(d, "\x1b[", 0, out);
  // The reads all carry time 0, so no deadline passes and only the length can make the decoder
  // give up on the sequence.
  for (int i = 0; i < 10000; ++i) Feed(d, "9", 0, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Deadline(), TermDecoder::kEscapeTimeoutMs);
  // The ~ ends the sequence although it was given up long before, and k shows that normal decoding
  // starts right after it within the same read.
  Feed(d, "~k", 1, out);
  EXPECT_EQ(out, Events{K('k', 37)});
  EXPECT_EQ(d.Deadline(), -1);
}

}  // namespace
}  // namespace plat
