/*
 * Runs the tool shell on a headless screen with scripted keys and checks the frame, text, colours,
 * cursor and exit code it leaves. Keys are queued before the run starts. A pass reads one key at
 * the main menu and one at the repeat question, so the length of the script decides which wait the
 * run stops at. A script without an ending key runs out there, which leaves that window on the
 * screen to be examined.
 */
#include "shell/tool_shell.h"

#include <gtest/gtest.h>

#include "platform/video/display.h"
#include "shell/globals.h"
#include "tests/support/headless.h"

namespace {

using testing_support::Headless;

// The double-line box characters of code page 437.
constexpr platform::Byte kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC,
                         kHorizontal = 0xCD, kVertical = 0xBA;

// Runs the shell until the script runs out at a key wait; the screen then shows that wait.
void RunUntilKeysRunOut(Headless& h) {
  EXPECT_THROW(h.Run(zankit::RunToolShell), platform::ScriptExhausted);
}

void ExpectFullScreenFrame(const Headless& h, std::string_view title, platform::Byte attr) {
  EXPECT_EQ(h.Char(0, 0), kTopLeft);
  EXPECT_EQ(h.Char(0, 79), kTopRight);
  EXPECT_EQ(h.Char(24, 0), kBottomLeft);
  EXPECT_EQ(h.Char(24, 79), kBottomRight);
  EXPECT_EQ(h.Text(0, 28, 23), title);
  for (int col = 1; col < 79; ++col) {
    // The 23-character title takes columns 28 to 50 of the top border; the bottom border has no
    // such gap.
    if (col < 28 || col > 50) {
      EXPECT_EQ(h.Char(0, col), kHorizontal) << "column " << col;
    }
    EXPECT_EQ(h.Char(24, col), kHorizontal) << "column " << col;
  }
  for (int row = 1; row < 24; ++row) {
    EXPECT_EQ(h.Char(row, 0), kVertical);
    EXPECT_EQ(h.Char(row, 79), kVertical);
  }
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(h.Attr(row, col), attr) << "row " << row << " column " << col << "\n" << h.Dump();
    }
  }
}

TEST(ToolShell, MainMenuLayoutAndCursor) {
  Headless h;
  RunUntilKeysRunOut(h);
  ExpectFullScreenFrame(h, "ZANDORA-KIT version 1.2", 0x07);
  EXPECT_EQ(h.Text(1, 1, 78), std::string(78, ' '));
  const char* box[] = {
      "_____________________________________________________________",
      "|                                                           |",
      "|         Tobrin L. Harrowind's ZANDORA-KIT program         | ",
      "|                                                           |",
      "|         [C]ymbrel  - screen  management program           |",
      "|         [F]enwrick - file    management program           |",
      "|         [P]ellatt - printer management program            |",
      "____________________________________________________________|",
  };
  for (int i = 0; i < 8; ++i) {
    // Padding to the 78 columns inside the frame also proves that the rest of each row is blank,
    // whatever the length of the string.
    const std::string line = box[i];
    EXPECT_EQ(h.Text(2 + i, 1, 78), line + std::string(78 - line.size(), ' ')) << h.Dump();
  }
  EXPECT_EQ(h.Text(10, 1, 22), "-----ENTER CHOICE --->");
  EXPECT_EQ(h.screen.cursorRow(), 10);
  // The 22-character prompt starts at column 1 and ends at column 22, so the key is awaited at 23.
  EXPECT_EQ(h.screen.cursorCol(), 23);
}

TEST(ToolShell, KeysThatSelectNoToolLeadToTheRepeatWindowUnshown) {
  for (std::string key : {"C", "F", "P", "x", "\r", "\x1b", "\x1b[3~"}) {
    Headless h;
    h.keys.Keys(key);
    RunUntilKeysRunOut(h);
    // The title tells the windows apart: 1.4 is the repeat window, 1.2 the main menu.
    ExpectFullScreenFrame(h, "ZANDORA-KIT version 1.4", 0x07);
    EXPECT_EQ(h.Text(1, 1, 33), "try ZANDORA-KIT again? (y/n) --> ") << "key " << key;
    EXPECT_EQ(h.screen.cursorRow(), 1);
    EXPECT_EQ(h.screen.cursorCol(), 33);
  }
}

TEST(ToolShell, OnlyLowerCaseNEndsWithExitCodeZero) {
  Headless h;
  // Five passes: the answers N, y, Enter and ESC each start another, and only the final n ends the
  // run. An earlier end would leave keys unread.
  h.keys.Keys("xNxy").Keys("x\rx\x1b").Keys("xn");
  EXPECT_EQ(h.Run(zankit::RunToolShell), 0);
  EXPECT_TRUE(h.keys.exhausted());
  ExpectFullScreenFrame(h, "ZANDORA-KIT version 1.4", 0x07);
  EXPECT_EQ(h.screen.cursorRow(), 2);
  EXPECT_EQ(h.screen.cursorCol(), 1);
}

TEST(ToolShell, ExtendedKeyScanCodeAnswersTheRepeatQuestion) {
  // Up is 0 then 48H ('H'): no tool runs, and 'H' is not n, so a new pass starts.
  Headless h;
  h.keys.Keys("\x1b[A");
  RunUntilKeysRunOut(h);
  EXPECT_EQ(h.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  EXPECT_EQ(h.Text(10, 1, 22), "-----ENTER CHOICE --->");
}

TEST(ToolShell, CtrlCAtAKeyWaitEndsWithExitCodeSix) {
  // The first script interrupts the main menu, the second the repeat question.
  for (std::string keys : {"\x03", "x\x03"}) {
    Headless h;
    h.keys.Keys(keys);
    EXPECT_EQ(h.Run(zankit::RunToolShell), 6);
  }
}

TEST(ToolShell, WindowsAreDrawnInTheCurrentAttribute) {
  Headless h;
  platform::TextAttribute = 0x1E;
  h.keys.Keys("x");
  RunUntilKeysRunOut(h);
  ExpectFullScreenFrame(h, "ZANDORA-KIT version 1.4", 0x1E);
}

TEST(ToolShell, ManyPassesReleaseTheirWindows) {
  Headless h;
  // Each "xy" is one whole pass, so the keys run out at the menu of pass 1001.
  for (int i = 0; i < 1000; ++i) h.keys.Keys("xy");
  RunUntilKeysRunOut(h);
  // Only the handle in mainWindow (and the current window, the same one) hold a window.
  EXPECT_EQ(zankit::mainWindow.use_count(), 2);
}

}  // namespace
