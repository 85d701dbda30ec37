#include "platform/exec/emulated_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/video/pc_screen.h"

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
  platform::PcScreen screen;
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
  platform::PcScreen screen;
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

// A terminal on a rectangle of the screen (the inside of a full-screen frame): it counts from the
// rectangle's corner, starts with the cursor brought inside, and draws, clears and scrolls there
// alone.
TEST(EmulatedTerminal, ATerminalOnAnAreaDrawsThereAloneAndCountsFromItsCorner) {
  constexpr platform::Rect kInside{1, 1, 23, 78};
  ScreenCells cells;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      cells[row][col] = Cell{static_cast<Byte>('a' + (row + col) % 26), 0x1E};
    }
  }
  struct Case {
    int row, col;  // the program's cursor on the screen
    int insideRow, insideCol;
  };
  const Case cases[] = {
      {12, 40, 11, 39}, {1, 1, 0, 0}, {0, 0, 0, 0}, {24, 79, 22, 77}, {5, 0, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    EmulatedTerminal terminal(cells, c.row, c.col, kInside);
    EXPECT_EQ(terminal.rows(), 23);
    EXPECT_EQ(terminal.cols(), 78);
    EXPECT_EQ(terminal.cursorRow(), c.insideRow);
    EXPECT_EQ(terminal.cursorCol(), c.insideCol);
    EXPECT_EQ(terminal.CellAt(0, 0), cells[1][1]);
    EXPECT_EQ(terminal.CellAt(22, 77), cells[23][78]);
  }

  platform::PcScreen screen;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) screen.SetCell(row, col, cells[row][col]);
  }
  EmulatedTerminal terminal(cells, 12, 40, kInside);
  // A clear, a move past the last cell, a letter there and a scroll of the whole terminal.
  terminal.Feed("\x1b[44m\x1b[2J\x1b[999;999HZ\x1b[S");
  terminal.CopyChangesTo(screen);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const bool inside = row >= 1 && row <= 23 && col >= 1 && col <= 78;
      Cell expected = inside ? Cell{' ', 0x17} : cells[row][col];
      if (row == 22 && col == 78) expected = Cell{'Z', 0x17};
      ASSERT_EQ(screen.cell(row, col), expected) << row << "," << col;
    }
  }
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorCol(), 78);
}

TEST(EmulatedTerminal, AFullScreenProgramGivesTheScreenBackAsItFoundIt) {
  ScreenCells cells = BlankScreen();
  cells[7][7] = Cell{0xB0, 0x4F};
  platform::PcScreen screen;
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
  platform::PcScreen screen;
  screen.SetPresenter(&presenter);
  terminal.Feed("\a\a");
  terminal.CopyChangesTo(screen);
  EXPECT_EQ(presenter.beeps, 2);
}

// Each row of the screen as text, for tests that look at where the child's rows went.
std::string RowText(const EmulatedTerminal& terminal, int row, int width) {
  std::string text;
  for (int col = 0; col < width; ++col) text += static_cast<char>(terminal.CellAt(row, col).ch);
  return text;
}

TEST(EmulatedTerminal, ScrollRegionsAndInsertionsMoveOnlyTheirOwnCells) {
  struct Case {
    std::string_view name;
    std::string_view feed;
    std::string_view rows[6];  // the first five columns of rows 0-5 afterwards
  };
  // Rows 0-5 start as "0....", "1....", ...; the child draws from the top left.
  const Case cases[] = {
      {"a line feed at the region's bottom scrolls the region alone",
       "\x1b[2;4r\x1b[4;1H\n",
       {"0....", "2....", "3....", "     ", "4....", "5...."}},
      {"a reverse index at the region's top scrolls it down",
       "\x1b[2;4r\x1b[2;1H\x1bM",
       {"0....", "     ", "1....", "2....", "4....", "5...."}},
      {"inserted and deleted lines stay inside the region",
       "\x1b[2;5r\x1b[3;1H\x1b[2L\x1b[2;1H\x1b[M",
       {"0....", "     ", "     ", "2....", "     ", "5...."}},
      {"scrolling up and down by count",
       "\x1b[3S\x1b[1T",
       {"     ", "3....", "4....", "5....", "6....", "7...."}},
      {"inserted and deleted characters shift the rest of the row",
       "\x1b[1;2H\x1b[2@\x1b[2;1H\x1b[2P",
       {"0  ..", "...  ", "2....", "3....", "4....", "5...."}},
      {"left and right margins keep the columns outside",
       "\x1b[?69h\x1b[2;3s\x1b[1;2H\x1b[@\x1b[1;1HA\x1b[?69l",
       {"A ...", "1....", "2....", "3....", "4....", "5...."}},
  };
  ScreenCells cells = BlankScreen();
  for (int row = 0; row < 25; ++row) {
    cells[row][0].ch = static_cast<Byte>('0' + row % 10);
    for (int col = 1; col < 5; ++col) cells[row][col].ch = '.';
  }
  for (const Case& c : cases) {
    EmulatedTerminal terminal(cells, 0, 0);
    terminal.Feed(c.feed);
    for (int row = 0; row < 6; ++row) EXPECT_EQ(RowText(terminal, row, 5), c.rows[row]) << c.name;
  }
}

TEST(EmulatedTerminal, ErasedAndWideCellsTakeThePensColours) {
  EmulatedTerminal terminal(BlankScreen(), 0, 0);
  // A wide character: a stand-in and a blank half, both in the pen's colours.
  terminal.Feed("\x1b[37;44m\xe4\xb8\xad\x1b[0m");
  EXPECT_EQ(terminal.CellAt(0, 0), (Cell{'?', 0x17}));
  EXPECT_EQ(terminal.CellAt(0, 1), (Cell{' ', 0x17}));
  // Erasing fills with the pen's colours, bright and reversed ones included.
  terminal.Feed("\x1b[2;1H\x1b[1;31;42m\x1b[K\x1b[3;1H\x1b[0;7;31m\x1b[K");
  EXPECT_EQ(terminal.CellAt(1, 79), (Cell{' ', 0x2C}));
  EXPECT_EQ(terminal.CellAt(2, 79), (Cell{' ', 0x40}));
  // A scroll brings in rows blank in the pen's colours.
  terminal.Feed("\x1b[0;45m\x1b[25;1H\n");
  EXPECT_EQ(terminal.CellAt(24, 0), (Cell{' ', 0x57}));
  EXPECT_EQ(terminal.CellAt(23, 0), (Cell{' ', 0x07}));
}

TEST(EmulatedTerminal, SelectiveEraseKeepsGuardedCellsAndReverseScreenSwapsColours) {
  platform::PcScreen screen;
  EmulatedTerminal terminal(BlankScreen(), 0, 0);
  terminal.Feed("\x1b[1\"qG\x1b[0\"qu\r\x1b[?2K");
  EXPECT_EQ(terminal.CellAt(0, 0).ch, 'G');
  EXPECT_EQ(terminal.CellAt(0, 1).ch, ' ');
  terminal.Feed("\x1b[2K");
  EXPECT_EQ(terminal.CellAt(0, 0).ch, ' ');

  terminal.Feed("\x1b[5;1H\x1b[31mR\x1b[?5h");
  terminal.CopyChangesTo(screen);
  EXPECT_EQ(screen.cell(4, 0), (Cell{'R', 0x40}));
  EXPECT_EQ(screen.cell(20, 20), (Cell{' ', 0x70}));
  terminal.Feed("\x1b[?5l");
  terminal.CopyChangesTo(screen);
  EXPECT_EQ(screen.cell(4, 0), (Cell{'R', 0x04}));
  EXPECT_EQ(screen.cell(20, 20), (Cell{' ', 0x07}));
}

// Cells moved by an insertion, a deletion or a scroll take their guard along, wherever the move
// overlaps itself; a selective erase afterwards shows where the guard went.
TEST(EmulatedTerminal, GuardedCellsKeepTheirGuardWhereTheyAreMoved) {
  struct Case {
    std::string_view name;
    std::string_view feed;
    std::string_view rows[2];  // the first six columns of rows 0 and 1 after the erase
  };
  const Case cases[] = {
      {"characters inserted before them", "\x1b[1;1H\x1b[2@", {"  GH  ", "      "}},
      {"then a character deleted before them",
       "\x1b[1;1H\x1b[2@\x1b[1;1H\x1b[P",
       {" GH   ", "      "}},
      {"a line inserted above them", "\x1b[1;1H\x1b[L", {"      ", "GH    "}},
      {"a line inserted between margins",
       "\x1b[?69h\x1b[1;10s\x1b[1;1H\x1b[L\x1b[?69l",
       {"      ", "GH    "}},
  };
  for (const Case& c : cases) {
    EmulatedTerminal terminal(BlankScreen(), 0, 0);
    terminal.Feed("\x1b[1\"qGH\x1b[0\"qab");
    terminal.Feed(c.feed);
    terminal.Feed("\x1b[?2J");
    for (int row = 0; row < 2; ++row) EXPECT_EQ(RowText(terminal, row, 6), c.rows[row]) << c.name;
  }
}

TEST(EmulatedTerminal, AThousandScrollsLeaveTheRowsInOrder) {
  platform::PcScreen screen;
  EmulatedTerminal terminal(BlankScreen(), 0, 0);
  std::string feed;
  for (int line = 0; line < 1000; ++line) feed += "line " + std::to_string(line) + "\r\n";
  // Copied in pieces, as the child's output arrives.
  for (std::size_t at = 0; at < feed.size(); at += 1000) {
    terminal.Feed(std::string_view(feed).substr(at, 1000));
    terminal.CopyChangesTo(screen);
  }
  for (int row = 0; row < 24; ++row) {
    const std::string expected = "line " + std::to_string(976 + row);
    std::string shown;
    for (std::size_t col = 0; col < expected.size(); ++col) {
      shown += static_cast<char>(screen.cell(row, static_cast<int>(col)).ch);
    }
    EXPECT_EQ(shown, expected) << "row " << row;
  }
  EXPECT_EQ(screen.cursorRow(), 24);
}

TEST(EmulatedTerminal, ParametersBeyondTheSixteenthAreDroppedWhereverTheOutputIsCut) {
  std::string repeated;
  for (int i = 0; i < 15; ++i) repeated += "1;";
  struct Case {
    std::string name;
    std::string feed;
    Cell shown;  // at the top left
  };
  const Case cases[] = {
      {"the first sixteen still count", "\x1b[" + repeated + "31" + std::string(40, ';') + "32mZ",
       Cell{'Z', 0x0C}},
      {"sub-parameters", "\x1b[1" + std::string(40, ':') + "mZ", Cell{'Z', 0x0F}},
      {"a control code inside", "\x1b[\x01" + std::string(40, ';') + "HZ", Cell{'Z', 0x07}},
      {"control codes between ESC and [",
       std::string("\x1b\0\x15[", 4) + std::string(40, ';') + "HZ", Cell{'Z', 0x07}},
      {"inside a device control string", "\x1bP\x1b[" + std::string(40, ';') + "mZ",
       Cell{'Z', 0x07}},
  };
  for (const Case& c : cases) {
    EmulatedTerminal whole(BlankScreen(), 0, 0);
    whole.Feed(c.feed);
    EXPECT_EQ(whole.CellAt(0, 0), c.shown) << c.name;
    EmulatedTerminal byteByByte(BlankScreen(), 0, 0);
    for (const char ch : c.feed) byteByByte.Feed(std::string_view(&ch, 1));
    EXPECT_EQ(byteByByte.CellAt(0, 0), c.shown) << c.name << ", a byte at a time";
  }
}

// A C1 control written as UTF-8 is inserted as a stand-in and moves libvterm's cursor left of the
// screen; a character inserted there moves the row from off the screen. Only its part on the
// screen moves, one column to the right as an insertion at the first column would.
TEST(EmulatedTerminal, AnInsertionLeftOfTheScreenMovesOnlyTheCellsOnIt) {
  const std::string feed = "abc\x1b[4h\r\xc2\x94x";
  EmulatedTerminal whole(BlankScreen(), 0, 0);
  whole.Feed(feed);
  EmulatedTerminal byteByByte(BlankScreen(), 0, 0);
  for (const char ch : feed) byteByByte.Feed(std::string_view(&ch, 1));
  for (EmulatedTerminal* terminal : {&whole, &byteByByte}) {
    std::string moved;
    for (int col = 1; col <= 4; ++col) moved += static_cast<char>(terminal->CellAt(0, col).ch);
    EXPECT_EQ(moved, "?abc") << (terminal == &whole ? "" : "a byte at a time");
    EXPECT_EQ(terminal->CellAt(0, 79).ch, ' ');
  }
}

// libvterm repeats the last character's width for ever when that width is 0; such a repeat must
// be cancelled, while a repeat of a real character still repeats it.
TEST(EmulatedTerminal, ARepeatWithNothingToRepeatIsDroppedWhereverTheOutputIsCut) {
  struct Case {
    std::string name;
    std::string feed;
    std::string top;  // the first columns of the top row afterwards
  };
  const Case cases[] = {
      {"nothing written yet", "\x1b[5bZ", "Z    "},
      {"a lone combining character", "\xcc\x81\x1b[5bZ", "Z    "},
      {"a combining character away from its base", "x\x1b[H\xcc\x81\x1b[5bZ", "Z    "},
      {"only the alignment test's E's", "\x1b#8\x1b[H\x1b[5bZ", "ZEEEE"},
      {"a C1 control written as UTF-8", "\xc2\x9b\x1b[H\x1b[5bZ", "Z    "},
      {"bytes libvterm skips between ESC and [", "\x1b\xff\x7f[5bZ", "Z    "},
      {"a written character", "x\x1b[3bZ", "xxxxZ"},
      {"a repeat after the alignment test", "y\x1b#8\x1b[H\x1b[2bZ", "yyZEE"},
  };
  for (const Case& c : cases) {
    EmulatedTerminal whole(BlankScreen(), 0, 0);
    whole.Feed(c.feed);
    EmulatedTerminal byteByByte(BlankScreen(), 0, 0);
    for (const char ch : c.feed) byteByByte.Feed(std::string_view(&ch, 1));
    for (EmulatedTerminal* terminal : {&whole, &byteByByte}) {
      std::string top;
      for (int col = 0; col < static_cast<int>(c.top.size()); ++col) {
        top += static_cast<char>(terminal->CellAt(0, col).ch);
      }
      EXPECT_EQ(top, c.top) << c.name << (terminal == &whole ? "" : ", a byte at a time");
    }
  }
}

TEST(EmulatedTerminal, C1ControlsWrittenAsUtf8LeaveTheCursorOnTheScreen) {
  EmulatedTerminal terminal(BlankScreen(), 3, 0);
  terminal.Feed("\xc2\x97\xc2\x97\xc2\x9b");
  EXPECT_EQ(terminal.cursorRow(), 3);
  EXPECT_EQ(terminal.cursorCol(), 0);
}

// Control strings (DCS, OSC, SOS, PM, APC) are dropped whole, however the output is cut: nothing
// of them shows, none is answered, and the text after them is drawn where the cursor stood.
// libvterm itself reads past its input on the NUL of "ESC P ESC NUL \" (and of the same OSC) and
// crashes on an unknown status request, "ESC P $ q z z ESC \".
TEST(EmulatedTerminal, ControlStringsAreDroppedWholeWhereverTheOutputIsCut) {
  struct Case {
    std::string name;
    std::string feed;
    std::string top;  // the first columns of the top row afterwards
  };
  const Case cases[] = {
      {"a NUL after an ESC in a DCS", std::string("\x1bP\x1b\0\\Z", 6), "Z   "},
      {"a NUL after an ESC in an OSC", std::string("\x1b]0;\x1b\0\\Z", 8), "Z   "},
      {"an unknown status request", "\x1bP$qzz\x1b\\Z", "Z   "},
      {"a known status request", "\x1bP$qm\x1b\\Z", "Z   "},
      {"a DCS ended by BEL", "\x1bP$q\"q\aZ", "Z   "},
      {"a sixel image cancelled", "\x1bPq#0;2;0;0;0#0~~\x18Z", "Z   "},
      {"text and controls inside", "\x1bPa\r\nb\tc\bd\x1b\\Z", "Z   "},
      {"a title", "\x1b]2;title\aZ", "Z   "},
      {"the clipboard", "\x1b]52;c;aGk=\x1b\\Z", "Z   "},
      {"SOS, PM and APC", "\x1bXs\x1b\\\x1b^p\x1b\\\x1b_a\x1b\\Z", "Z   "},
      {"an ESC inside starts a sequence", "\x1bPq\x1b[2CZ", "  Z "},
      {"controls between ESC and P", std::string("\x1b\0\x7fPq\x1b\\Z", 8), "Z   "},
      // libvterm takes ESC ( P as a DCS too, and ESC SP X as a sequence of its own.
      {"an intermediate before P", std::string("\x1b(P\x1b\0\\Z", 7), "Z   "},
      {"an intermediate before X", "\x1b XY\x1b\\Z", "YZ  "},
      {"P alone is text", "P\x1b\\Z", "PZ  "},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string_view>> readings = {{c.feed}, {}};
    for (std::size_t at = 0; at < c.feed.size(); ++at) {
      readings[1].push_back(std::string_view(c.feed).substr(at, 1));
    }
    for (std::size_t cut = 1; cut < c.feed.size(); ++cut) {
      readings.push_back(
          {std::string_view(c.feed).substr(0, cut), std::string_view(c.feed).substr(cut)});
    }
    for (std::size_t reading = 0; reading < readings.size(); ++reading) {
      SCOPED_TRACE(c.name + ", reading " + std::to_string(reading));
      EmulatedTerminal terminal(BlankScreen(), 0, 0);
      std::string replies;
      terminal.SetReplySink([&](std::string_view reply) { replies += reply; });
      for (const std::string_view piece : readings[reading]) terminal.Feed(piece);
      EXPECT_EQ(RowText(terminal, 0, static_cast<int>(c.top.size())), c.top);
      EXPECT_EQ(RowText(terminal, 1, 4), "    ");
      EXPECT_EQ(terminal.cursorRow(), 0);
      EXPECT_EQ(terminal.cursorCol(), static_cast<int>(c.top.find('Z')) + 1);
      EXPECT_EQ(replies, "");
    }
  }
}

}  // namespace
