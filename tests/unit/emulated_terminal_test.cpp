#include "platform/exec/emulated_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/video/screen_display.h"

namespace {

using platform::Byte;
using platform::Cell;
using platform::EmulatedTerminal;
using platform::ScreenCells;

ScreenCells BlankScreen() {
  ScreenCells cells;
  for (auto& row : cells) row.fill(Cell{' ', 0x07});
  return cells;
}

class BeepCounter : public platform::Presenter {
 public:
  void Present(const ScreenCells&, int, int) override {}
  void Beep() override { ++beeps; }
  int beeps = 0;
};

TEST(EmulatedTerminal, TakesOverEveryCharacterAndAttributeOfTheScreen) {
  ScreenCells cells;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const int i = row * 80 + col;
      cells[row][col] =
          Cell{static_cast<Byte>(i % 256), static_cast<Byte>((i * 7 + i / 256) % 256)};
    }
  }
  EmulatedTerminal terminal(cells, 11, 1);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      Cell expected = cells[row][col];
      if (expected.ch == 0x00 || expected.ch == 0xFF) expected.ch = ' ';  // both show blank
      ASSERT_EQ(terminal.CellAt(row, col), expected) << "row " << row << " col " << col;
    }
  }
  EXPECT_EQ(terminal.cursorRow(), 11);
  EXPECT_EQ(terminal.cursorCol(), 1);
}

TEST(EmulatedTerminal, ChildColoursBecomeTheSixteenPcColours) {
  struct Case {
    std::string_view sgr;
    Byte attr;
  };
  const Case cases[] = {
      {"0", 0x07},                // the terminal's defaults: light grey on black
      {"31", 0x04},               // red
      {"33", 0x06},               // yellow: PC brown
      {"34", 0x01},               // blue
      {"36", 0x03},               // cyan
      {"91", 0x0C},               // bright red
      {"1;32", 0x0A},             // bold shows bright
      {"1", 0x0F},                // bold on the default colour
      {"30;47", 0x70},            // black on light grey
      {"44", 0x17},               // a blue background under the default foreground
      {"104", 0x97},              // a bright background: bit 7
      {"5", 0x87},                // blink: bit 7
      {"7", 0x70},                // reverse video swaps the defaults
      {"7;31", 0x40},             // ... and the colours
      {"38;5;12", 0x09},          // palette entries 0-15 in terminal order
      {"38;5;196", 0x04},         // the 256-colour cube: nearest of the 16
      {"38;5;21", 0x01},          //
      {"38;5;231", 0x0F},         //
      {"38;2;255;255;85", 0x0E},  // direct RGB: nearest of the 16
      {"48;2;0;0;170", 0x17},     //
  };
  for (const Case& c : cases) {
    EmulatedTerminal terminal(BlankScreen(), 3, 5);
    terminal.Feed("\x1b[" + std::string(c.sgr) + "mX");
    EXPECT_EQ(terminal.CellAt(3, 5), (Cell{'X', c.attr})) << c.sgr;
  }
}

TEST(EmulatedTerminal, CharactersBecomeCodePage437OrAStandIn) {
  EmulatedTerminal terminal(BlankScreen(), 0, 0);
  terminal.Feed(
      "a\xc3\xa9\xe2\x94\x80\xe2\x95\x94\xe2\x80\x99\xe2\x80\x94\xe2\x82\xac\xe4\xb8\xad.");
  const Byte expected[] = {'a', 0x82, 0xC4, 0xC9, '\'', '-', '?', '?', ' ', '.'};
  for (int col = 0; col < 10; ++col) {
    EXPECT_EQ(terminal.CellAt(0, col).ch, expected[col]) << "column " << col;
  }
}

TEST(EmulatedTerminal, OnlyWhatTheChildChangedIsCopiedBack) {
  platform::ScreenDisplay screen;
  screen.SetCell(2, 2, Cell{'K', 0x1E});  // drawn by the program after the hand-over
  EmulatedTerminal terminal(BlankScreen(), 4, 10);
  terminal.Feed("hi\r\n");
  terminal.CopyChangesTo(screen);
  EXPECT_EQ(screen.cell(4, 10), (Cell{'h', 0x07}));
  EXPECT_EQ(screen.cell(4, 11), (Cell{'i', 0x07}));
  EXPECT_EQ(screen.cell(2, 2), (Cell{'K', 0x1E}));
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorCol(), 0);
}

TEST(EmulatedTerminal, TheChildScrollsAndClearsTheScreenItWasGiven) {
  ScreenCells cells = BlankScreen();
  for (int row = 0; row < 25; ++row) cells[row][0] = Cell{static_cast<Byte>('A' + row), 0x1E};
  platform::ScreenDisplay screen;
  EmulatedTerminal terminal(cells, 24, 1);
  terminal.Feed("z\r\n");
  terminal.CopyChangesTo(screen);
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(screen.cell(row, 0), (Cell{static_cast<Byte>('B' + row), 0x1E})) << row;
  }
  EXPECT_EQ(screen.cell(23, 1), (Cell{'z', 0x07}));
  EXPECT_EQ(screen.cell(24, 0), (Cell{' ', 0x07}));

  terminal.Feed("\x1b[44m\x1b[2J");
  terminal.CopyChangesTo(screen);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) ASSERT_EQ(screen.cell(row, col), (Cell{' ', 0x17}));
  }
}

TEST(EmulatedTerminal, AFullScreenProgramGivesTheScreenBackAsItFoundIt) {
  ScreenCells cells = BlankScreen();
  cells[7][7] = Cell{0xB0, 0x4F};
  platform::ScreenDisplay screen;
  EmulatedTerminal terminal(cells, 9, 9);
  terminal.Feed("\x1b[?1049h\x1b[2Jfull screen");
  terminal.CopyChangesTo(screen);
  EXPECT_EQ(screen.cell(7, 7), (Cell{' ', 0x07}));
  terminal.Feed("\x1b[?1049l");
  terminal.CopyChangesTo(screen);
  EXPECT_EQ(screen.cell(7, 7), (Cell{0xB0, 0x4F}));
  EXPECT_EQ(screen.cursorRow(), 9);
  EXPECT_EQ(screen.cursorCol(), 9);
}

TEST(EmulatedTerminal, AnswersTheChildsQueriesAndRingsTheBell) {
  EmulatedTerminal terminal(BlankScreen(), 11, 1);
  std::string replies;
  terminal.SetReplySink([&](std::string_view reply) { replies += reply; });
  terminal.Feed("\x1b[6n");
  EXPECT_EQ(replies, "\x1b[12;2R");

  BeepCounter presenter;
  platform::ScreenDisplay screen;
  screen.SetPresenter(&presenter);
  terminal.Feed("\a\a");
  terminal.CopyChangesTo(screen);
  EXPECT_EQ(presenter.beeps, 2);
}

}  // namespace
