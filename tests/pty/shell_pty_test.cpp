// zankit on a pseudo-terminal, read through a terminal emulator as a user would see it.
#include <gtest/gtest.h>

#include "tests/support/pty_screen.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;

PtyOptions Zankit(int rows = 25, int cols = 80) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.rows = rows;
  options.cols = cols;
  options.unsetEnv = {"COMSPEC", "ZANKIT_PRINTER"};
  return options;
}

constexpr int kAnsiWhite = 7;  // PC light grey shows as ANSI colour 7
constexpr int kAnsiBlack = 0;

TEST(ShellOnTerminal, PaintsTheMainMenuWithBoxGlyphsAndColours) {
  PtyScreen term(Zankit());
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  ASSERT_TRUE(term.WaitUntil([&] { return term.CursorRow() == 10 && term.CursorCol() == 23; }))
      << term.Dump();
  EXPECT_EQ(
      term.Text(0, 0, 28), "╔" + [] {
        std::string s;
        for (int i = 0; i < 27; ++i) s += "═";
        return s;
      }());
  EXPECT_EQ(term.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  EXPECT_EQ(term.Text(0, 79, 1), "╗");
  EXPECT_EQ(term.Text(24, 0, 1), "╚");
  EXPECT_EQ(term.Text(24, 79, 1), "╝");
  EXPECT_EQ(term.Text(12, 0, 1), "║");
  EXPECT_EQ(term.Text(12, 79, 1), "║");
  EXPECT_EQ(term.Text(4, 1, 62), "|         Tobrin L. Harrowind's ZANDORA-KIT program         | ");
  EXPECT_EQ(term.Text(9, 1, 61), "____________________________________________________________|");
  for (int col : {0, 30, 79}) {
    EXPECT_EQ(term.Foreground(0, col), kAnsiWhite);
    EXPECT_EQ(term.Background(0, col), kAnsiBlack);
    EXPECT_EQ(term.Background(15, col), kAnsiBlack);
  }
}

TEST(ShellOnTerminal, RepeatWindowAndExitCodes) {
  struct Case {
    std::string keys;
    int exitCode;
  };
  const Case cases[] = {
      {"xn", 0},     // a key that selects nothing, then n
      {"xNxn", 0},   // N starts a new pass
      {"\x03", 6},   // Ctrl-C at the main menu
      {"x\x03", 6},  // Ctrl-C at the repeat question
  };
  for (const Case& c : cases) {
    PtyScreen term(Zankit());
    ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
    for (char key : c.keys) {
      const bool repeat = term.Text(1, 1, 5) == "try Z";
      term.Type(std::string(1, key));
      if (key == 'x') {
        ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
      } else if (key == 'N' && repeat) {
        ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
      }
    }
    EXPECT_EQ(term.WaitExit(), c.exitCode) << c.keys;
    if (c.exitCode == 0) {
      // The repeat window stays, and the cursor stands at row 2, column 1.
      EXPECT_EQ(term.Text(0, 28, 23), "ZANDORA-KIT version 1.4");
      EXPECT_EQ(term.Text(1, 1, 32), "try ZANDORA-KIT again? (y/n) -->");
      EXPECT_EQ(term.CursorRow(), 2);
      EXPECT_EQ(term.CursorCol(), 1);
    }
  }
}

TEST(ShellOnTerminal, ASmallTerminalGetsAMessageUntilItIsEnlarged) {
  PtyScreen term(Zankit(20, 60));
  ASSERT_TRUE(term.WaitForText("at least 80x25")) << term.Dump();
  term.Type("x");  // keys still work meanwhile: no tool, so the repeat question comes
  term.Resize(25, 80);
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  EXPECT_EQ(term.Text(0, 28, 23), "ZANDORA-KIT version 1.4");
  EXPECT_EQ(term.Text(24, 79, 1), "╝");
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(ShellOnTerminal, AResizeRepaintsTheWholeScreen) {
  PtyScreen term(Zankit(30, 100));
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Resize(25, 80);
  // The emulator forgets nothing on a resize, so a repaint shows as the frame drawn again.
  const std::size_t before = term.RawOutput().size();
  ASSERT_TRUE(term.WaitUntil([&] { return term.RawOutput().size() > before + 2000; }))
      << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("xn");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(ShellOnTerminal, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    int signal;  // 0: the user answers n
    int exitStatus;
  };
  const Case cases[] = {
      {"n", 0, 0},
      {"SIGTERM", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", SIGHUP, 128 + SIGHUP},
      {"SIGINT", SIGINT, 128 + SIGINT},
      {"a crash", SIGSEGV, 128 + SIGSEGV},
  };
  for (const Case& c : cases) {
    PtyScreen term(Zankit());
    ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
    EXPECT_FALSE(term.LineEditingOn()) << c.name;
    if (c.signal == 0) {
      term.Type("xn");
    } else {
      kill(term.Pid(), c.signal);
    }
    EXPECT_EQ(term.WaitExit(), c.exitStatus) << c.name;
    EXPECT_TRUE(term.LineEditingOn()) << c.name;
    // Autowrap back on and the cursor visible.
    EXPECT_NE(term.RawOutput().rfind("\x1b[?7h"), std::string::npos) << c.name;
    EXPECT_TRUE(term.CursorVisible()) << c.name;
  }
}

}  // namespace
