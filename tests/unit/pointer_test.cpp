// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/mouse.h"
#include "platform/sim/sim.h"
#include "screen/pointer.h"

namespace sim = plat::sim;

namespace {

class PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    PointerEnabled = true;
    PendingCommand = 0;
  }
  // Holds buttons at a cell (from 0) and asks the main map.
  static int MainKeyAt(int col, int row, std::uint8_t buttons) {
    sim::Mouse(buttons, col, row);
    PendingCommand = 0;
    int key = MainClickMap() ? PendingCommand : -1;
    sim::Mouse(0, col, row);
    ButtonsPressed();
    return key;
  }
  static int MenuKeyAt(int col, int row, std::uint8_t buttons) {
    sim::Mouse(buttons, col, row);
    PendingCommand = 0;
    int key = MenuClickMap() ? PendingCommand : -1;
    sim::Mouse(0, col, row);
    ButtonsPressed();
    return key;
  }
};

struct ClickCase {
  int col, row;  // from 0
  std::uint8_t buttons;
  int key;       // -1: no command
};

TEST_F(PointerTest, MainClickMapRegionsAndTheirEdges) {
  const ClickCase cases[] = {
      // right anywhere, and together with left, starts a run
      {40, 5, 2, 64}, {0, 0, 2, 64}, {40, 5, 3, 64},
      // the middle button alone maps nothing
      {40, 5, 4, -1},
      // the frame row between the panes opens the help, corners included
      {0, 13, 1, 59}, {79, 13, 1, 59}, {40, 13, 1, 59},
      // speed line (screen row 16): down 52-56, nothing at 57, ask 58-71,
      // nothing at 72, up 73-78
      {51, 15, 1, 80}, {55, 15, 1, 80}, {56, 15, 1, -1}, {57, 15, 1, 60}, {70, 15, 1, 60},
      {71, 15, 1, -1}, {72, 15, 1, 72}, {77, 15, 1, 72}, {78, 15, 1, -1}, {50, 15, 1, -1},
      // tone and spacing lines
      {53, 16, 1, 81}, {60, 16, 1, 105}, {75, 16, 1, 73},
      {53, 17, 1, 75}, {60, 17, 1, 104}, {75, 17, 1, 77},
      // device line: ask ends at 66, 67 nothing, up from 68
      {51, 18, 1, 115}, {57, 18, 1, 67}, {65, 18, 1, 67}, {66, 18, 1, -1}, {67, 18, 1, 116},
      {77, 18, 1, 116},
      // the character-set lines, from the set's first column (screen 54),
      // where a set of one to four characters is drawn
      {57, 20, 1, 61}, {79, 24, 1, 61}, {53, 20, 1, 61}, {56, 20, 1, 61}, {52, 20, 1, -1}, {60, 19, 1, -1},
      // the title row's corners
      {0, 0, 1, 68}, {79, 0, 1, 79}, {1, 0, 1, -1}, {78, 0, 1, -1},
      // no button
      {0, 0, 0, -1},
  };
  for (const ClickCase& c : cases)
    EXPECT_EQ(MainKeyAt(c.col, c.row, c.buttons), c.key)
        << "col " << c.col << " row " << c.row << " buttons " << int(c.buttons);
}

TEST_F(PointerTest, MenuClickMapItemsAndTheRightButton) {
  const ClickCase cases[] = {
      {10, 6, 1, 59}, {70, 14, 1, 67}, {0, 10, 1, 63}, {10, 5, 1, -1}, {10, 15, 1, -1},
      {10, 0, 2, 66}, {10, 10, 2, 66}, {10, 10, 3, 63}, {10, 20, 4, -1},
  };
  for (const ClickCase& c : cases)
    EXPECT_EQ(MenuKeyAt(c.col, c.row, c.buttons), c.key)
        << "col " << c.col << " row " << c.row << " buttons " << int(c.buttons);
}

TEST_F(PointerTest, AMapThatFindsNothingLeavesThePendingCommand) {
  PendingCommand = 99;
  sim::Mouse(1, 40, 5);
  EXPECT_FALSE(MainClickMap());
  EXPECT_EQ(PendingCommand, 99);
}

TEST_F(PointerTest, DisabledPointerReportsNothing) {
  PointerEnabled = false;
  sim::Mouse(3, 0, 0);
  int col = -1, row = -1;
  PointerCell(col, row);
  EXPECT_EQ(ButtonsPressed(), 0);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(MainClickMap());
  EXPECT_FALSE(MenuClickMap());
  ShowPointer();
  EXPECT_FALSE(plat::MouseVisible());
}

TEST_F(PointerTest, AClickShorterThanOnePollIsStillSeen) {
  // Press and release arrive together: the press is shown to the program
  // once before the release.
  sim::Mouse(1, 0, 0);
  sim::Mouse(0, 0, 0);
  EXPECT_TRUE(MainClickMap());
  EXPECT_EQ(PendingCommand, 68);
  EXPECT_EQ(ButtonsPressed(), 0);
}

TEST_F(PointerTest, PixelPositionIsEightPerCell) {
  sim::Mouse(0, 17, 9);
  plat::PumpInput();
  int x, y;
  plat::MousePosition(x, y);
  EXPECT_EQ(x, 136);
  EXPECT_EQ(y, 72);
  int col, row;
  PointerCell(col, row);
  EXPECT_EQ(col, 17);
  EXPECT_EQ(row, 9);
}

}  // namespace
