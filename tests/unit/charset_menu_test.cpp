// SPDX-License-Identifier: GPL-3.0-or-later
// The character-set menu (F3): its screen, its keys and clicks, the editor,
// the typed set and the lesson order.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/command_loop.h"
#include "core/settings.h"
#include "platform/mouse.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "program_fixture.h"
#include "training/charset_menu.h"

namespace sim = plat::sim;

namespace {

using scan::kF3;
using scan::kF10;
using scan::kAltX;

// Milliseconds of the simulated PC's own clock, cut down from its microseconds; the clock belongs
// to the simulation, so times read through this function can be compared exactly.
std::int64_t NowMs() { return sim::NowUs() / 1000; }

// Drops the blanks that pad a screen row on the right and keeps those on the left, since the
// column a text starts at is part of what the tests check.
std::string Trimmed(std::string s) {
  // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased and an empty row compares equal to "".
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Each test scripts a whole run of the program as a list of steps, one for each wait for input: a
// key for the logo, F3 at the prompt, the menu's own input, and F10 to end. What a step captures
// from the screen is therefore what stood there before the step's own key was handled.
class CharsetMenuTest : public ProgramTest {
 protected:
  // Opens the menu at the prompt with the set `start`, lets `inMenu` script
  // the menu's input, types each of `answers` at the waits that follow, and
  // returns the set at the next prompt.  Every step must have been used.
  std::string RunMenu(const std::string& start, const std::function<void()>& inMenu,
                      const std::vector<std::string>& answers = {}) {
    // Stays in place when the last step never runs, so the caller's comparison fails with a value
    // that tells why.
    std::string result = "(not reached)";
    std::vector<std::function<void()>> steps;
    steps.push_back([] { sim::Type("x"); });
    // The starting set is put in place at the prompt, just before F3 opens the menu on it.
    steps.push_back([&] {
      Settings.characterSet = start;
      sim::Extended(kF3);
    });
    steps.push_back(inMenu);
    // The steps hold references to the caller's answers, which is sound because Run() uses them up
    // before this method returns.
    for (const std::string& a : answers) steps.push_back([&a] { sim::Type(a); });
    // The set and the panel must be read before F10 is sent, as that key ends the program.
    steps.push_back([&] {
      result = Settings.characterSet;
      // Kept as the full row: a caller cuts the set out from column 54 on, where its first 25
      // characters stand.
      atPrompt_ = sim::ScreenRow(21);
      sim::Extended(kF10);
    });
    Steps(steps);
    EXPECT_EQ(Run(), 0);
    // Fewer steps done than scripted means that the program ended before it reached the last
    // prompt.
    EXPECT_EQ(StepsDone(), steps.size());
    return result;
  }
  std::string atPrompt_;  // status-panel row 21 at the prompt after the menu
};

// Takes the screen three times, before, during and after the menu, and compares the first with the
// last to show that closing the menu restores what it covered. F8 is used to leave because it
// changes no setting that could alter the screen.
TEST_F(CharsetMenuTest, TheMenuScreen) {
  std::vector<std::string> before, menu, after;
  std::uint8_t menuAttr = 0, promptAttr = 0;
  // Starts at -1 because 0 is the column expected later, so a cursor that was never read can't
  // pass for a right one.
  int cursorRow = -1, cursorCol = -1;
  bool pointerInMenu = false, pointerAfter = false;
  int promptRowBefore = -1, promptRowAfter = -1;
  // Finds the prompt by its colon in column 3. Older prompts stay in the pane above the current
  // one, so the search runs on to the last match; -1 means there is none.
  auto promptRow = [] {
    int last = -1;
    for (int r = 15; r <= 24; ++r)
      if (sim::CharAt(3, r) == ':') last = r;
    return last;
  };
  Steps({[] { sim::Type("x"); },
         [&] {
           // These rows stay untrimmed, as they are compared in full or from a fixed column on.
           for (int r = 1; r <= 25; ++r) before.push_back(sim::ScreenRow(r));
           promptRowBefore = promptRow();
           sim::Extended(kF3);
         },
         [&] {
           for (int r = 1; r <= 25; ++r) menu.push_back(Trimmed(sim::ScreenRow(r)));
           menuAttr = sim::AttrAt(40, 12);
           plat::BiosCursor(cursorRow, cursorCol);
           pointerInMenu = plat::MouseVisible();
           sim::Extended(66);  // F8: leave the set as it is
         },
         [&] {
           for (int r = 1; r <= 25; ++r) after.push_back(sim::ScreenRow(r));
           promptRowAfter = promptRow();
           promptAttr = sim::AttrAt(3, promptRowAfter);
           pointerAfter = plat::MouseVisible();
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  // The rows hold numbered markers in place of wording, so the test checks which text stands on
  // which row. Nine item rows follow the marker on row 6's successor, rows 7 to 15, which the
  // click tests count from 0 as 6 to 14.
  std::vector<std::string> expected = {"",     "<11>", "<12>", "<13>", "",     "",     "<14>",
                                       "<15>", "<16>", "<17>", "<18>", "<19>", "<20>", "<21>",
                                       "<22>", "",     "<41>", "",     "",     "",     "",
                                       "",     "",     "",     ""};
  EXPECT_EQ(menu, expected);
  EXPECT_EQ(menuAttr, 0x6E);  // the frame colours over the whole screen
  EXPECT_EQ(cursorRow, 25);   // parked below the screen
  EXPECT_EQ(cursorCol, 0);
  EXPECT_TRUE(pointerInMenu);
  // The screen comes back as it was, in the pane that was current: the
  // title, the send pane and the status panel are untouched, and the next
  // prompt follows the old one in the pane colours.
  for (int r = 1; r <= 25; ++r) {
    // On the rows of the pane with the prompt only column 51 onwards must be unchanged, because
    // the new prompt is written to the left of it.
    if (r >= 15 && r <= 24) {
      EXPECT_EQ(after[r - 1].substr(50), before[r - 1].substr(50)) << "row " << r;
    } else {
      EXPECT_EQ(after[r - 1], before[r - 1]) << "row " << r;
    }
  }
  EXPECT_EQ(promptRowAfter, promptRowBefore + 1);
  EXPECT_EQ(promptAttr, 0x0F);
  EXPECT_TRUE(pointerAfter);
  EXPECT_EQ(Settings.characterSet, StandardSet);
}

// An expected set of "" means that the starting set must survive; no case here can end with a
// truly empty set.
struct KeyCase {
  const char* what;
  std::uint8_t key;
  std::string expected;  // "" for unchanged
};

// Each key here closes the menu with a single press. F2, F7 and F9 ask for text first and are
// tested further down.
TEST_F(CharsetMenuTest, TheFixedSetsAndTheKeysThatChangeNothing) {
  const std::string start = "xyz";
  // Function keys arrive as the extended codes 59 for F1 to 66 for F8, so 60 and 65, which are F2
  // and F7, are missing from the table.
  const KeyCase cases[] = {
      {"F1", 59, std::string(ExtendedSet)},    {"F3", 61, std::string(StandardSet)},
      {"F4", 62, std::string(AlphanumericSet)}, {"F5", 63, std::string(DigitSet)},
      {"F6", 64, std::string(LetterSet)},      {"F8", 66, ""},
      {"Alt-A", 30, ""},                       {"Up", 72, ""},
      {"F2 of Shift (Shift-F2)", 85, ""},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case is a full run of the program, so the simulated PC starts afresh for each.
    sim::Reset();
    std::string set = RunMenu(start, [&] { sim::Extended(c.key); });
    EXPECT_EQ(set, c.expected.empty() ? start : c.expected);
    // The status panel shows the set on the next pass of the loop.
    EXPECT_EQ(Trimmed(atPrompt_.substr(53)), set.substr(0, 25));
    // No other command ran: the speed is still the default.
    EXPECT_EQ(Settings.cpm, 60);
  }
}

TEST_F(CharsetMenuTest, ExtendedSetHoldsItsCodePage437Letters) {
  EXPECT_EQ(ExtendedSet.substr(0, 40), StandardSet);
  EXPECT_EQ(ExtendedSet.substr(40), "%|@$&.:;-\"()\xE6#\xEC\xE0\x86\x83\xA4\x91'");
  EXPECT_EQ(std::string(LessonOrder).find_first_not_of(StandardSet), std::string::npos);
  // Sorting takes the order out of the comparison but keeps the number of times a character
  // occurs, so a lesson order that lost or doubled a character would fail here.
  std::string sortedLesson(LessonOrder), sortedStandard(StandardSet);
  std::sort(sortedLesson.begin(), sortedLesson.end());
  std::sort(sortedStandard.begin(), sortedStandard.end());
  EXPECT_EQ(sortedLesson, sortedStandard);
}

TEST_F(CharsetMenuTest, EscapeAndLettersAreIgnoredUntilAnExtendedKey) {
  bool stillInMenu = false;
  std::vector<std::function<void()>> steps = {
      [] { sim::Type("x"); },
      [] {
        Settings.characterSet = "xyz";
        sim::Extended(kF3);
      },
      [] { sim::Type("\x1b" "abc\r"); },
      [&] {
        // Row 7 carries the first item, so its marker shows that neither Escape nor Return closed
        // the menu.
        stillInMenu = Trimmed(sim::ScreenRow(7)) == "<14>";
        sim::Extended(kF3);
      },
      [] { sim::Extended(kF10); },
  };
  Steps(steps);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(StepsDone(), steps.size());
  EXPECT_TRUE(stillInMenu);
  EXPECT_EQ(Settings.characterSet, StandardSet);
}

TEST_F(CharsetMenuTest, KeysLeftWaitingWhenTheMenuClosesAreDiscarded) {
  // F4 closes the menu; the Up queued behind it is read and thrown away,
  // not run at the prompt.
  std::string set = RunMenu("xyz", [] {
    // Both keys are queued in one step, so Up is already waiting when F4 closes the menu.
    sim::Extended(62);
    sim::Extended(72);
  });
  EXPECT_EQ(set, AlphanumericSet);
  // An unchanged speed is the sign that the queued key did not run as a command.
  EXPECT_EQ(Settings.cpm, 60);
}

// Rows count from 0 here but from 1 in ScreenRow, so a click on row 6 hits the text on screen row
// 7. The buttons are bits: 1 is left, 2 is right, 3 is both.
struct ClickCase {
  const char* what;
  int row;  // from 0
  std::uint8_t buttons;
  std::vector<std::string> answers;
  std::string expected;  // "" for unchanged
};

// The left button acts as the key of the item under it. The right button leaves the set as it is
// wherever it is pressed, but with both down the item wins.
TEST_F(CharsetMenuTest, ClicksOnTheItemRowsAndTheRightButton) {
  const std::string start = "xyz";
  const ClickCase cases[] = {
      {"row of F1", 6, 1, {}, std::string(ExtendedSet)},
      {"row of F2", 7, 1, {"ab\r", "\r"}, "xyzab"},
      {"row of F3", 8, 1, {}, std::string(StandardSet)},
      {"row of F4", 9, 1, {}, std::string(AlphanumericSet)},
      {"row of F5", 10, 1, {}, std::string(DigitSet)},
      {"row of F6", 11, 1, {}, std::string(LetterSet)},
      {"row of F7", 12, 1, {"qwe\r"}, "qwe"},
      {"row of F8", 13, 1, {}, ""},
      {"row of F9", 14, 1, {"3\r"}, "abs"},
      {"right button on an item", 6, 2, {}, ""},
      {"right button on the header", 1, 2, {}, ""},
      {"both buttons on an item: the item", 9, 3, {}, std::string(AlphanumericSet)},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Reset();
    std::string set = RunMenu(start, [&] { sim::Click(30, c.row, c.buttons); }, c.answers);
    EXPECT_EQ(set, c.expected.empty() ? start : c.expected);
  }
}

TEST_F(CharsetMenuTest, ClicksAboveAndBelowTheItemsKeepTheMenuOpen) {
  // 5 and 15 are the rows right next to the items at 6 to 14; 0 and 24 are the edges of the
  // screen.
  for (int row : {5, 15, 0, 24}) {
    SCOPED_TRACE(row);
    sim::Reset();
    bool stillInMenu = false;
    std::vector<std::function<void()>> steps = {
        [] { sim::Type("x"); },
        [] { sim::Extended(kF3); },
        [row] { sim::Click(30, row); },
        [&] {
          stillInMenu = Trimmed(sim::ScreenRow(17)) == "<41>";
          // F5 then closes the menu, and the digits it sets prove that the click before it had
          // picked nothing.
          sim::Extended(63);  // F5
        },
        [] { sim::Extended(kF10); },
    };
    Steps(steps);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(StepsDone(), steps.size());
    EXPECT_TRUE(stillInMenu);
    EXPECT_EQ(Settings.characterSet, DigitSet);
  }
}

TEST_F(CharsetMenuTest, TheMenuClosesOnlyOnceTheButtonIsReleased) {
  // The waits while the button is held run out one by one (the handler
  // scripts nothing then), so the virtual clock reaches the release.
  int phase = 0, waitsWhileHeld = 0;
  std::int64_t pressed = -1, prompt = -1;
  // The handler is written out instead of using Steps because it has to answer some waits with
  // false, meaning that it supplied no input.
  sim::OnIdle([&] {
    switch (phase++) {
      case 0: sim::Type("x"); return true;        // the logo
      case 1: sim::Extended(kF3); return true;    // the prompt
      case 2:                                     // the menu
        pressed = NowMs();
        sim::Mouse(1, 30, 8);                     // F3's row, held
        // The release is scheduled half a second ahead and arrives only when the clock gets there.
        sim::MouseAt(pressed + 500, 0, 30, 8);
        return true;
      default:
        if (Trimmed(sim::ScreenRow(17)) == "<41>") {  // the menu is still up
          // Phase stays at 3 for as long as the menu is up.
          --phase;
          ++waitsWhileHeld;
          return false;
        }
        // The first wait without the menu is the prompt; its time is taken once, and later waits
        // script nothing.
        if (prompt < 0) {
          prompt = NowMs();
          sim::Extended(kF10);
          return true;
        }
        return false;
    }
  });
  ASSERT_EQ(Run(), 0);
  // Without at least one wait under the held button, the time check below would not show that the
  // menu stayed open for it.
  EXPECT_GT(waitsWhileHeld, 0);
  EXPECT_EQ(prompt - pressed, 500);
  EXPECT_EQ(Settings.characterSet, StandardSet);
}

// ------------------------------------------------------------------- F2

struct EditCase {
  const char* what;
  // Here expected is compared as it stands; "" has no special meaning as it has in the other
  // tables.
  std::string start, add, remove, expected;
};

// Additions go to the end, repeats included, up to 255 characters. Removal takes the typed
// characters in turn and deletes each occurrence, but stops short of emptying the set: from "abc",
// typing "abc" removes a and b and leaves c, while typing "cba" leaves a.
TEST_F(CharsetMenuTest, EditingAddsThenRemoves) {
  // The extended set has 61 characters, so three of them and 57 more make 3 * 61 + 57 = 240.
  // Adding 30 then passes the limit of 255, and only the first 15 fit.
  const std::string set240 = std::string(ExtendedSet) + std::string(ExtendedSet) +
                             std::string(ExtendedSet) + std::string(ExtendedSet).substr(0, 57);
  const std::string add30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  std::string standardWithoutEquals(StandardSet);
  // The equals sign is the last character of the standard set.
  standardWithoutEquals.pop_back();
  const EditCase cases[] = {
      {"= from the standard set", std::string(StandardSet), "", "=", standardWithoutEquals},
      {"a and b added to the digits", std::string(DigitSet), "ab", "", "1234567890ab"},
      {"a from three a's", "aaa", "", "a", "a"},
      {"a, b, c from abc", "abc", "", "abc", "c"},
      {"c, b, a from abc", "abc", "", "cba", "a"},
      {"capital A from the letters", std::string(LetterSet), "", "A", std::string(LetterSet)},
      {"30 added to 240", set240, add30, "", set240 + add30.substr(0, 15)},
      {"repeats are appended", "abc", "abc", "", "abcabc"},
      {"every occurrence goes", "abcabc", "", "b", "acac"},
      {"removal after adding", "abc", "ab", "c", "abab"},
      {"a space removed", "hello world", "", " ", "helloworld"},
      {"the last one stays", "xy", "", "yxq", "x"},
      {"code page 437 letters", "ab", "\x81\xA4", "", "ab\x81\xA4"},
      {"code page 437 letter removed", "a\x81" "b\x81", "", "\x81", "ab"},
  };
  // Guards the sum above: if the extended set changed its length, the case at the limit would no
  // longer test the limit.
  ASSERT_EQ(set240.size(), 240u);
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Reset();
    std::string addRow, removeRow, headerRow;
    std::vector<std::string> answers = {c.add + "\r"};
    // Runs at the removal prompt, when the finished addition is still on row 8 and the new prompt
    // is already on row 10.
    std::function<void()> capture = [&] {
      headerRow = Trimmed(sim::ScreenRow(2));
      addRow = Trimmed(sim::ScreenRow(8));
      removeRow = sim::ScreenRow(10);
      sim::Type(c.remove + "\r");
    };
    std::vector<std::function<void()>> steps = {
        [] { sim::Type("x"); },
        [&] {
          Settings.characterSet = c.start;
          sim::Extended(kF3);
        },
        [] { sim::Extended(60); },
        [&] { sim::Type(c.add + "\r"); },
        capture,
        [] { sim::Extended(kF10); },
    };
    Steps(steps);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(StepsDone(), steps.size());
    EXPECT_EQ(Settings.characterSet, c.expected);
    EXPECT_LE(Settings.characterSet.size(), 255u);
    EXPECT_EQ(headerRow, "<11>");
    // The entry on row 8, an empty row after it, then the removal prompt.
    if (c.add.size() < 60) {
      EXPECT_EQ(addRow, "<58>" + c.add);
      EXPECT_EQ(removeRow.substr(0, 4), "<59>");
    }
  }
}

TEST_F(CharsetMenuTest, AnEmptyRemovalReturnsAtOnce) {
  std::vector<std::function<void()>> steps = {
      [] { sim::Type("x"); },
      [] { sim::Extended(kF3); },
      [] { sim::Extended(60); },
      [] { sim::Type("\r\r"); },  // nothing to add, nothing to remove
      [] { sim::Extended(kF10); },
  };
  Steps(steps);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(StepsDone(), steps.size());
  EXPECT_EQ(Settings.characterSet, StandardSet);
}

// ------------------------------------------------------------------- F7

struct TypedCase {
  const char* what;
  std::string typed, expected;  // expected "" for unchanged
};

// Unlike the editor, F7 replaces the set with what is typed, trailing blanks and repeats included,
// and cuts it at 255 characters. An empty entry keeps the old set.
TEST_F(CharsetMenuTest, ATypedSetIsTakenExactly) {
  const TypedCase cases[] = {
      {"empty", "", ""},
      {"with spaces and repeats", "aab  c ", "aab  c "},
      {"code page 437", "\x81\x94\xA4", "\x81\x94\xA4"},
      {"longer than 255", std::string(300, 'q'), std::string(255, 'q')},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Reset();
    std::string promptRow;
    std::vector<std::function<void()>> steps = {
        [] { sim::Type("x"); },
        [] {
          Settings.characterSet = "xyz";
          sim::Extended(kF3);
        },
        [] { sim::Extended(65); },
        [&] {
          // Left untrimmed and read before anything is typed, so that the 13 blanks ahead of the
          // prompt can be counted.
          promptRow = sim::ScreenRow(19);
          sim::Type(c.typed + "\r");
        },
        [] { sim::Extended(kF10); },
    };
    Steps(steps);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(StepsDone(), steps.size());
    EXPECT_EQ(Settings.characterSet, c.expected.empty() ? "xyz" : c.expected);
    // The prompt stands at column 14 of row 19, over the menu.
    EXPECT_EQ(promptRow.substr(0, 17), std::string(13, ' ') + "<42>");
  }
}

// ------------------------------------------------------------------- F9

struct LessonCase {
  const char* typed;
  std::string expected;  // "" for unchanged
};

// The number typed is how many characters to take from the start of the order; beyond 40 it gives
// them all. Zero, an empty entry, text that is no number and a negative number leave the set
// alone. A leading $ makes it hexadecimal, so $a takes 10.
TEST_F(CharsetMenuTest, ALessonIsTheStartOfTheLessonOrder) {
  // Large numbers keep only their low 16 bits: 70000 - 65536 = 4464 is still over 40 and gives the
  // whole order, while 65536 becomes 0 and changes nothing.
  const LessonCase cases[] = {
      {"1", "a"},
      {"5", "abstg"},
      {"39", std::string(LessonOrder.substr(0, 39))},
      {"40", std::string(LessonOrder)},
      {"100", std::string(LessonOrder)},
      {"$a", "abstgjnokq"},
      {"0", ""},
      {"", ""},
      {"abc", ""},
      {"-3", ""},
      {"70000", "abstgjnokqfmzixdrhewlypvcu8219376450?!=/"},  // 4464
      {"65536", ""},                                           // 0
  };
  for (const LessonCase& c : cases) {
    SCOPED_TRACE(c.typed);
    sim::Reset();
    std::string set = RunMenu("xyz", [] { sim::Extended(67); }, {std::string(c.typed) + "\r"});
    EXPECT_EQ(set, c.expected.empty() ? "xyz" : c.expected);
  }
}

TEST_F(CharsetMenuTest, TheLessonScreen) {
  std::vector<std::string> rows;
  std::vector<std::function<void()>> steps = {
      [] { sim::Type("x"); },
      [] {
        Settings.characterSet = "xyz";
        sim::Extended(kF3);
      },
      [] { sim::Extended(67); },
      [&] {
        // Read before the lesson is typed, so the screen still shows the old set, "xyz", with its
        // length.
        for (int r = 1; r <= 25; ++r) rows.push_back(Trimmed(sim::ScreenRow(r)));
        sim::Type("2\r");
      },
      [] { sim::Extended(kF10); },
  };
  Steps(steps);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Settings.characterSet, "ab");
  std::vector<std::string> expected = {
      "",
      "<11>",
      "<12>",
      "<13>",
      "",
      "",
      "",
      "<60>",
      "",
      std::string(18, ' ') + "abstgjnokqfmzixdrhewlypvcu8219376450?!=/  (40)",
      "",
      "<61>",
      "",
      std::string(13, ' ') + "xyz (3)",
      "",
      "<62>",
  };
  // Only the first 16 rows are compared; whatever stands below the prompt is left out.
  rows.resize(expected.size());
  EXPECT_EQ(rows, expected);
}

// With a short set the prompt stands on row 16, two below the set. Here the set fills four rows
// instead of one, so the prompt must move down by three to row 19.
TEST_F(CharsetMenuTest, ALongSetWrapsOnTheLessonScreenAndPushesThePromptDown) {
  std::string prompt;
  std::vector<std::function<void()>> steps = {
      [] { sim::Type("x"); },
      [] {
        Settings.characterSet = std::string(255, 'w');
        sim::Extended(kF3);
      },
      [] { sim::Extended(67); },
      [&] {
        // 13 + 255 + " (255)" is 274 characters: rows 14 to 17.
        prompt = Trimmed(sim::ScreenRow(19));
        // An empty answer picks no lesson, so the long set must come through unchanged.
        sim::Type("\r");
      },
      [] { sim::Extended(kF10); },
  };
  Steps(steps);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(prompt, "<62>");
  EXPECT_EQ(Settings.characterSet, std::string(255, 'w'));
}

// -------------------------------------------------------- ending from the menu

TEST_F(CharsetMenuTest, F10OrAltXInTheMenuClosesItAndEndsTheProgram) {
  for (std::uint8_t key : {kF10, kAltX}) {
    // The cast makes the trace print the key's number; as a std::uint8_t it would be printed as a
    // character.
    SCOPED_TRACE(int(key));
    sim::Reset();
    std::vector<std::function<void()>> steps = {
        [] { sim::Type("x"); },
        [] {
          Settings.characterSet = "xyz";
          sim::Extended(kF3);
        },
        [key] { sim::Extended(key); },
    };
    Steps(steps);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(StepsDone(), steps.size());  // no prompt after the menu
    // Leaving by either key changes no character of the set.
    EXPECT_EQ(Settings.characterSet, "xyz");
    // The farewell is drawn: the status panel is gone.
    EXPECT_EQ(sim::ScreenRow(13), std::string(80, ' '));
  }
}

}  // namespace
