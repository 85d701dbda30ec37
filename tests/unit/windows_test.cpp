#include "platform/windows/windows.h"

#include <gtest/gtest.h>

#include "platform/console/inout.h"
#include "platform/video/display.h"
#include "platform/windows/menu.h"
#include "tests/support/headless.h"

namespace {

using namespace platform;
using testing_support::Headless;

TEST(Windows, TitlePlacementAndCutting) {
  struct Case {
    Rect frame;
    std::string title;
    // Absolute screen column, rounded left when the spare width is odd. For "PROGRAM" between
    // columns 13 and 63 the inside is 49 wide, so the title starts at 14 + (49 - 7) / 2 = 35.
    int titleCol;
    std::string shown;
  };
  const Case cases[] = {
      {{0, 0, 24, 79}, "ZANDORA-KIT version 1.2", 28, "ZANDORA-KIT version 1.2"},
      {{1, 13, 3, 63}, "PROGRAM", 35, "PROGRAM"},
      {{5, 3, 7, 79}, "Input", 39, "Input"},
      // As long as the inner width, or longer: cut to it, starting right after the corner.
      {{2, 10, 4, 15}, "ABCD", 11, "ABCD"},
      {{2, 10, 4, 15}, "ABCDEFG", 11, "ABCD"},
  };
  for (const Case& c : cases) {
    Headless h;
    Window w;
    OpenFramedWindow(w, c.frame.top, c.frame.left, c.frame.bottom, c.frame.right, true, c.title);
    EXPECT_EQ(h.Text(c.frame.top, c.titleCol, static_cast<int>(c.shown.size())), c.shown);
    // The title must not spill over its neighbours: beside it stands the horizontal line, or the
    // corner itself when the title fills the whole inside width.
    EXPECT_EQ(h.Char(c.frame.top, c.titleCol - 1), c.titleCol - 1 == c.frame.left ? 0xC9 : 0xCD);
    const int after = c.titleCol + static_cast<int>(c.shown.size());
    EXPECT_EQ(h.Char(c.frame.top, after), after == c.frame.right ? 0xBB : 0xCD) << c.title;
    EXPECT_EQ(h.screen.cursorRow(), c.frame.top + 1);
    EXPECT_EQ(h.screen.cursorCol(), c.frame.left + 1);
  }
}

TEST(Windows, TextWrapsAtTheLastInsideColumnAndScrollsTheInsideOnly) {
  Headless h;
  Window outer, inner;
  OpenFramedWindow(outer, 0, 0, 24, 79, true, "OUTER");
  WriteString("outside stays");
  OpenFramedWindow(inner, 10, 10, 13, 15, true, "");  // inside rows 11-12, columns 11-14
  WriteString("abcdefghij");
  // Four columns a row: "abcd" scrolled out, "efgh" on row 11, "ij" on row 12.
  EXPECT_EQ(h.Text(11, 11, 4), "efgh");
  EXPECT_EQ(h.Text(12, 11, 4), "ij  ");
  EXPECT_EQ(h.Text(1, 1, 13), "outside stays");
  EXPECT_EQ(h.Char(10, 10), 0xC9);
  EXPECT_EQ(h.Char(13, 15), 0xBC);
  EXPECT_EQ(h.screen.cursorRow(), 12);
  EXPECT_EQ(h.screen.cursorCol(), 13);
  // The cursor is already on the bottom inside row, so each WriteLn scrolls once: the first pushes
  // out "efgh", the second "ij".
  WriteLn();
  WriteLn();
  EXPECT_EQ(h.Text(11, 11, 4), "    ");
  EXPECT_EQ(h.Text(12, 11, 4), "    ");
}

TEST(Windows, WritingTheLastColumnMovesTheCursorOnAtOnce) {
  Headless h;
  Window w;
  OpenFramedWindow(w, 0, 0, 24, 79, true, "");
  // 78 characters exactly fill columns 1-78 of row 1. The wrap happens with the last of them and
  // does not wait for a 79th.
  WriteString(std::string(78, 'x'));
  EXPECT_EQ(h.screen.cursorRow(), 2);
  EXPECT_EQ(h.screen.cursorCol(), 1);
}

// A tab goes on to the next multiple of 8 columns counted from where the current area begins:
// the screen's first column, or a window's first column inside its frame.
TEST(Windows, TabsStopEveryEightColumnsFromTheAreasLeftEdge) {
  struct Case {
    std::string_view text;
    std::string_view shown;  // from the area's first column
  };
  const Case cases[] = {
      {"ab\tc", "ab      c "},
      {"1234567\tx", "1234567 x "},
      {"12345678\ty", "12345678        y "},
  };
  for (const Case& c : cases) {
    for (const bool inWindow : {false, true}) {
      Headless h;
      Window w;
      if (inWindow) OpenFramedWindow(w, 2, 4, 10, 40, true, "");  // inside from row 3, column 5
      const int row = inWindow ? 3 : 0;
      const int left = inWindow ? 5 : 0;
      WriteString(std::string(c.text));
      EXPECT_EQ(h.Text(row, left, static_cast<int>(c.shown.size())), c.shown)
          << c.text << (inWindow ? " in the window" : " on the full screen");
      EXPECT_EQ(h.screen.cursorCol(), left + static_cast<int>(c.shown.size()) - 1) << c.text;
    }
  }
}

TEST(Windows, BringToFrontRedrawsAsItWasAndKeepsItsCursor) {
  Headless h;
  Window first, second;
  OpenFramedWindow(first, 5, 3, 7, 79, true, "Input");
  WriteString("typed");
  OpenFramedWindow(second, 4, 2, 8, 40, true, "Over");
  WriteString("covering");
  BringWindowToFront(first, false);  // no redraw: the screen is untouched
  EXPECT_EQ(h.Text(4, 19, 4), "Over");
  EXPECT_EQ(h.Text(5, 3, 9), "covering ");
  // Puts second in front again, so that the redrawing call below has to raise first from behind
  // it.
  BringWindowToFront(second, false);
  BringWindowToFront(first, true);
  EXPECT_EQ(h.Text(6, 4, 5), "typed");
  // second covered columns 2-40 of this row, so the start of this title can reappear only through
  // a redraw.
  EXPECT_EQ(h.Text(5, 39, 5), "Input");
  EXPECT_EQ(h.screen.cursorRow(), 6);
  EXPECT_EQ(h.screen.cursorCol(), 9);
  WriteString("!");
  EXPECT_EQ(h.Text(6, 4, 6), "typed!");
}

TEST(Windows, FrameAndInsideUseTheCurrentAttribute) {
  Headless h;
  TextAttribute = 0x1E;
  Window w;
  OpenFramedWindow(w, 2, 2, 6, 20, true, "T");
  for (int row = 2; row <= 6; ++row) {
    for (int col = 2; col <= 20; ++col) EXPECT_EQ(h.Attr(row, col), 0x1E);
  }
  EXPECT_EQ(h.Attr(1, 1), 0x07);
}

TEST(Windows, ScrollRegionUpClipsToTheScreen) {
  Headless h;
  for (int row = 0; row < 25; ++row)
    h.screen.SetCell(row, 0, Cell{static_cast<Byte>('A' + row), 7});
  // A mark in the one source row that survives the scroll; it differs from column 0, which runs
  // from 'A' to 'Y' and lies outside the region.
  h.screen.SetCell(24, 1, Cell{'Z', 0x07});
  ScrollRegionUp(23, 1, 1, 25, 80, 0x70);
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(h.Char(row, 0), 'A' + row);
    EXPECT_EQ(h.Attr(row, 0), 0x07);
  }
  // Clipped to rows 1-24: row 24 moves up to row 1, and the 23 freed rows are blank in 70H.
  EXPECT_EQ(h.Char(1, 1), 'Z');
  for (int row = 2; row < 25; ++row) {
    for (int col = 1; col < 80; ++col) EXPECT_EQ(h.Attr(row, col), 0x70);
  }
  EXPECT_EQ(h.Attr(0, 5), 0x07);
}

struct MenuCase {
  std::string keys;
  // Items count from 1 in menu order; 0 means the menu was left with Esc.
  Word choice;
};

// The first field is the box title, not an item, so "l" selects Lisp as item 4 and not "Language".
constexpr std::string_view kLanguageMenu =
    "Language|Modula-2|Pascal|Tiny Pascal|Lisp|C|QuickBasic|GW Basic|DOS batch file";

TEST(PopupMenu, KeysChooseItems) {
  // The menu starts on item 1 and the arrows wrap, so Up then Enter gives 8. A letter chooses at
  // once without Enter, in either case, while keys that match no item, as in "x9", leave the
  // highlight alone.
  const MenuCase cases[] = {
      {"\r", 1},
      {"c", 5},
      {"C", 5},
      {"l", 4},
      {"\x1b[A\r", 8},
      {"\x1b[B\r", 2},
      {" \r", 2},
      {"\x1b[F\r", 8},
      {"\x1b[F\x1b[H\r", 1},
      {"\x1b[F\x1b[B\r", 1},
      {"x9\r", 1},
      {"\x1b", 0},
      {"\x1bOA\r", 8},
      {"g", 7},
      {"d", 8},
  };
  for (const MenuCase& c : cases) {
    Headless h;
    h.keys.Keys(c.keys);
    EXPECT_EQ(ShowPopupMenu(8, 26, kLanguageMenu, 0, false), c.choice) << c.keys;
  }
}

TEST(PopupMenu, BoxGeometryHighlightAndClosing) {
  Headless h;
  Window under;
  OpenFramedWindow(under, 0, 0, 24, 79, true, "UNDER");
  h.keys.Keys("\x1b[B");
  // The script holds a single Down, so the menu moves to item 2 and then fails on its next key
  // read.
  EXPECT_THROW(ShowPopupMenu(8, 26, kLanguageMenu, 0, false), ScriptExhausted);
  // The program ends at the menu's key wait: the box stays as it was, the cursor on its item.
  EXPECT_EQ(h.Char(8, 26), 0xC9);
  // Eight items fill rows 9-16, which puts the bottom border on row 17. The longest item has 14
  // characters plus a blank on each side, so the inside is columns 27-42 and the right border is
  // column 43.
  EXPECT_EQ(h.Char(17, 43), 0xBC);
  EXPECT_EQ(h.Attr(10, 28), kMenuHighlight);
  EXPECT_EQ(h.screen.cursorRow(), 10);
  EXPECT_EQ(h.screen.cursorCol(), 27);

  Headless again;
  OpenFramedWindow(under, 0, 0, 24, 79, true, "UNDER");
  again.keys.Keys("\x1b[B\r");
  EXPECT_EQ(ShowPopupMenu(8, 26, kLanguageMenu, 0, false), 2);
  EXPECT_EQ(again.Char(8, 26), 0xC9);
  EXPECT_EQ(again.Char(17, 43), 0xBC);
  EXPECT_EQ(again.Text(8, 31, 8), "Language");
  EXPECT_EQ(again.Text(9, 27, 16), " Modula-2       ");
  EXPECT_EQ(again.Attr(9, 27), 0x07);
  EXPECT_EQ(again.Text(10, 27, 16), " Pascal         ");
  // Column 42 is the trailing blank of the row: the highlight spans the full inside width, not
  // just the text.
  EXPECT_EQ(again.Attr(10, 42), 0x70);
  EXPECT_EQ(again.Text(16, 27, 16), " DOS batch file ");
  // The window that was current before is current again.
  WriteString("after");
  EXPECT_EQ(again.Text(1, 1, 5), "after");
}

TEST(PopupMenu, EscRestoresWhatTheBoxCovered) {
  Headless h;
  Window under;
  OpenFramedWindow(under, 0, 0, 24, 79, true, "UNDER");
  WriteString("text under the box");
  // Taken after the text is written, as the box will cover part of the top frame line and the text
  // from column 5 on. Comparing all cells also catches changes outside the box.
  const ScreenCells before = h.screen.cells();
  // The first Esc byte belongs to the Down sequence; the last one has nothing after it and counts
  // as the Esc key.
  h.keys.Keys("\x1b[B\x1b");
  EXPECT_EQ(ShowPopupMenu(0, 5,
                          "Menu|Archive|Normal|Read-only|Hidden|System|Info|MS-DOS "
                          "Shell|Delete file date|Convert",
                          0, false),
            0);
  EXPECT_EQ(h.screen.cells(), before);
  EXPECT_EQ(h.screen.cursorRow(), 1);
  // The 18 characters written from column 1 left the cursor at column 19, and closing the menu
  // must bring it back there.
  EXPECT_EQ(h.screen.cursorCol(), 19);
}

}  // namespace
