// zankit's screen tool on a pseudo-terminal: the video mode table, the colours as a terminal
// shows them, and a real shell running inside the PC screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "tests/support/process_wait.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"
#include "tests/support/zankit_session.h"

namespace {

using testing_support::OpenScreenTool;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::StartScreenToolShell;
using testing_support::TempDirectory;
using testing_support::ZankitWithShell;

constexpr std::string_view kQuestion = "Try CYMBREL again (y/n)? -->";
constexpr int kAnsiRed = 1;
constexpr int kAnsiBlue = 4;
constexpr int kAnsiBrightYellow = 11;

bool CursorBehind(PtyScreen& term, std::string_view text) {
  return term.WaitUntil([&] {
    const int col = term.CursorCol() - static_cast<int>(text.size());
    return col >= 0 && term.Text(term.CursorRow(), col, static_cast<int>(text.size())) == text;
  });
}

// The column where text stands in the row, or -1.
int ColumnOf(const PtyScreen& term, int row, std::string_view text) {
  for (int col = 0; col + static_cast<int>(text.size()) <= term.Cols(); ++col) {
    if (term.Text(row, col, static_cast<int>(text.size())) == text) return col;
  }
  return -1;
}

// Leaves the shell and the program; the question at the shell's last cursor.
void LeaveShellAndProgram(PtyScreen& term) {
  term.Type("exit\r");
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  term.Type("n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(ScreenToolOnTerminal, ARealShellDrawsIntoTheScreenAndHandsItBack) {
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  // The shell's prompt where the cursor stood, below the menu prompt; the window is still there.
  StartScreenToolShell(term);
  EXPECT_EQ(term.Text(22, 1, 4), "--->");
  EXPECT_EQ(term.Text(23, 0, 1), "║");

  // \122\105\104 is RED: only the command's output spells it, in the colour it asked for.
  term.Type("printf '\\033[31m\\122\\105\\104\\033[0m\\n'; echo hello\r");
  ASSERT_TRUE(term.WaitForText("hello")) << term.Dump();
  ASSERT_TRUE(CursorBehind(term, "sh> ")) << term.Dump();
  // Its lines start in the window's first column, the frame beside them.
  const int redRow = term.CursorRow() - 2;
  const int redCol = ColumnOf(term, redRow, "RED");
  ASSERT_EQ(redCol, 1) << term.Dump();
  EXPECT_EQ(term.Foreground(redRow, 1), kAnsiRed);
  EXPECT_EQ(term.Text(redRow, 0, 1), "\u2551");
  EXPECT_EQ(term.Text(redRow + 1, 0, 7), "\u2551hello ");

  term.Type("exit\r");
  // The line end echoed after "exit" scrolled the window's inside up one and left the shell's
  // cursor at the start of its last row, where the question is written.
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  EXPECT_EQ(term.CursorRow(), 23);
  EXPECT_EQ(term.CursorCol(), 1 + static_cast<int>(kQuestion.size()));
  EXPECT_EQ(term.Text(22, 0, 10), "\u2551sh> exit ");
  EXPECT_EQ(term.Text(24, 0, 1), "\u255a");
  term.Type("n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

// Nobody sets COMSPEC on this host: the command shell is still the user's shell, and it sees the
// COMSPEC that DOS would have given it. One that is set, even empty, is taken as it is.
TEST(ScreenToolOnTerminal, WithoutComspecTheShellIsTheUsersOwn) {
  PtyOptions options = ZankitWithShell(ZANKIT_BIN);
  options.env = {{"SHELL", "/bin/sh"}, {"PS1", "sh> "}};
  options.unsetEnv.push_back("COMSPEC");
  PtyScreen term(options);
  StartScreenToolShell(term);
  term.Type("printf '<%s>\\n' \"$COMSPEC\"\r");
  ASSERT_TRUE(term.WaitForText("<C:\\COMMAND.COM>")) << term.Dump();
  LeaveShellAndProgram(term);
}

TEST(ScreenToolOnTerminal, AnEmptyComspecRunsNothing) {
  PtyOptions options = ZankitWithShell(ZANKIT_BIN);
  options.env = {{"COMSPEC", ""}, {"SHELL", "/bin/sh"}, {"PS1", "sh> "}};
  PtyScreen term(options);
  OpenScreenTool(term);
  term.Type("d");
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  for (int row = 0; row < term.Rows(); ++row) {
    EXPECT_EQ(term.RowText(row).find("sh> "), std::string::npos) << term.Dump();
  }
  term.Type("n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

// The full-screen window's frame and title as the program drew them.
void ExpectFrameWhole(const PtyScreen& term) {
  EXPECT_EQ(term.Text(0, 0, 1), "\u2554");
  EXPECT_EQ(term.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  EXPECT_EQ(term.Text(0, 79, 1), "\u2557");
  EXPECT_EQ(term.Text(24, 0, 1), "\u255a");
  EXPECT_EQ(term.Text(24, 79, 1), "\u255d");
  for (int col = 1; col < 79; ++col) {
    if (col < 28 || col >= 51) {
      ASSERT_EQ(term.Text(0, col, 1), "\u2550") << col << term.Dump();
    }
    ASSERT_EQ(term.Text(24, col, 1), "\u2550") << col << term.Dump();
  }
  for (int row = 1; row < 24; ++row) {
    ASSERT_EQ(term.Text(row, 0, 1), "\u2551") << row << term.Dump();
    ASSERT_EQ(term.Text(row, 79, 1), "\u2551") << row << term.Dump();
  }
}

// The 13 lines of the menu box, each on a row of its own from `top`, and the prompt below them.
void ExpectMenuBoxFrom(const PtyScreen& term, int top) {
  EXPECT_EQ(term.Text(top, 1, 70), std::string(70, '*'));
  EXPECT_EQ(term.Text(top + 2, 1, 70),
            "*             Tobrin L. Harrowind's Screen Manipulator               *");
  EXPECT_EQ(term.Text(top + 7, 1, 70),
            "|                    ENTER SELECTION BELOW                           |");
  EXPECT_EQ(term.Text(top + 11, 1, 70),
            "|      (D)OS shell                                                   |");
  EXPECT_EQ(term.Text(top + 12, 1, 70), std::string(70, '-'));
  EXPECT_EQ(term.Text(top + 13, 1, 5), "---> ");
}

TEST(ScreenToolOnTerminal, AShellThatEndsOnTheLastRowLeavesLaterPassesReadable) {
  PtyOptions options = ZankitWithShell(ZANKIT_BIN);
  options.env = {{"COMSPEC", "/bin/bash"}, {"HOME", "/nonexistent"}};
  PtyScreen term(options);
  OpenScreenTool(term);
  term.Type("d");
  // bash's prompt, whatever the host's start-up files make of it, on the row below "--->".
  ASSERT_TRUE(term.WaitUntil([&] { return term.CursorRow() == 23 && term.CursorCol() > 1; }))
      << term.Dump();
  ASSERT_TRUE(term.Settle()) << term.Dump();
  term.Type("exit\r");
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  EXPECT_EQ(term.CursorRow(), 23);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    term.Type("y");
    ASSERT_TRUE(term.WaitUntil([&] { return term.CursorRow() == 23 && term.CursorCol() == 5; }))
        << term.Dump();
    ASSERT_TRUE(term.Settle()) << term.Dump();
    // The box on the ten rows above the prompt, one line a row, and the frame whole.
    ExpectMenuBoxFrom(term, 10);
    ExpectFrameWhole(term);
    term.Type("x");  // a key the menu does not list: the question again
    ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  }
  term.Type("n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(ScreenToolOnTerminal, CtrlCInsideTheShellStopsTheShellsCommandOnly) {
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  StartScreenToolShell(term);
  term.Type("cat\r");
  term.Type("typed\r");
  // Echoed by the terminal, then copied by cat: cat is running.
  ASSERT_TRUE(term.WaitUntil([&] {
    return term.Text(term.CursorRow() - 1, 1, 5) == "typed" &&
           term.Text(term.CursorRow() - 2, 1, 5) == "typed";
  })) << term.Dump();
  term.Type("\x03");
  ASSERT_TRUE(CursorBehind(term, "sh> ")) << term.Dump();
  LeaveShellAndProgram(term);
}

TEST(ScreenToolOnTerminal, AFullScreenProgramInsideTheShellGivesTheScreenBack) {
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  StartScreenToolShell(term);
  // What a full-screen program does: a screen of its own, cleared, until it is left.
  const std::string command =
      "printf '\\033[?1049h\\033[2J\\033[HFULL'; read x; printf '\\033[?1049l'";
  term.Type(command + "\r");
  // Its screen is the window's inside: cleared, with the frame around it.
  ASSERT_TRUE(term.WaitForRowText(1, 1, "FULL ")) << term.Dump();
  EXPECT_EQ(term.Text(21, 1, 4), "    ");
  ExpectFrameWhole(term);
  term.Type("\r");
  ASSERT_TRUE(CursorBehind(term, "sh> ")) << term.Dump();
  // The window's inside as it was before (the line end after the command scrolled it up one),
  // the next prompt on its last row.
  ExpectFrameWhole(term);
  EXPECT_EQ(term.Text(21, 1, 4), "--->") << term.Dump();
  EXPECT_EQ(term.Text(22, 1, 4 + static_cast<int>(command.size())), "sh> " + command);
  EXPECT_EQ(term.CursorRow(), 23);
  term.Type("exit\r");
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
}

TEST(ScreenToolOnTerminal, AResizeWhileTheShellRunsRepaintsTheScreen) {
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  StartScreenToolShell(term);
  for (int sig : {SIGWINCH, SIGCONT}) {
    const std::size_t before = term.RawOutput().size();
    kill(term.Pid(), sig);
    // Drawn again from a cleared terminal, with what the shell drew.
    ASSERT_TRUE(term.WaitUntil([&] {
      return term.RawOutput().find("\x1b[2J", before) != std::string::npos &&
             term.Text(23, 1, 4) == "sh> " && term.Text(0, 28, 23) == "ZANDORA-KIT version 1.2";
    })) << term.Dump();
  }
  term.Type("echo after\r");
  ASSERT_TRUE(term.WaitForText("after")) << term.Dump();
  term.Type("exit\r");
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
}

TEST(ScreenToolOnTerminal, TheShellsTerminalIsTheInsideOfTheFrame) {
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  StartScreenToolShell(term);
  term.Type("stty size\r");
  ASSERT_TRUE(term.WaitForRowText(22, 1, "23 78 ")) << term.Dump();
  ASSERT_TRUE(CursorBehind(term, "sh> ")) << term.Dump();

  // A full clear and a letter in each corner, counted from 1 as a terminal counts them; a move
  // past the last row and column stops at the last cell.
  term.Type(
      "printf '\\033[2J\\033[1;1HA\\033[1;78HB\\033[23;1HC\\033[99;99HD\\033[12;40H'; read x\r");
  ASSERT_TRUE(term.WaitForRowText(23, 78, "D")) << term.Dump();
  ASSERT_TRUE(term.Settle()) << term.Dump();
  EXPECT_EQ(term.CursorRow(), 12);
  EXPECT_EQ(term.CursorCol(), 40);
  ExpectFrameWhole(term);
  const std::string blank(78, ' ');
  EXPECT_EQ(term.Text(1, 1, 78), "A" + blank.substr(2) + "B");
  for (int row = 2; row < 23; ++row) EXPECT_EQ(term.Text(row, 1, 78), blank) << row;
  EXPECT_EQ(term.Text(23, 1, 78), "C" + blank.substr(2) + "D");
  term.Type("\r");
  ASSERT_TRUE(CursorBehind(term, "sh> ")) << term.Dump();
  EXPECT_EQ(term.CursorRow(), 13);
  EXPECT_EQ(term.CursorCol(), 5);
  LeaveShellAndProgram(term);
}

TEST(ScreenToolOnTerminal, AShellScrollsTheInsideAloneAndItsLastLinesStayWhole) {
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  StartScreenToolShell(term);
  term.Type("seq 60\r");
  ASSERT_TRUE(term.WaitForRowText(22, 1, "60 ")) << term.Dump();
  ASSERT_TRUE(CursorBehind(term, "sh> ")) << term.Dump();
  ExpectFrameWhole(term);
  term.Type("exit\r");
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  EXPECT_EQ(term.CursorRow(), 23);
  EXPECT_EQ(term.CursorCol(), 1 + static_cast<int>(kQuestion.size()));
  ExpectFrameWhole(term);
  // 40 to 60 on the rows above the shell's last line, each whole from the window's first column.
  EXPECT_EQ(term.Text(22, 0, 10), "\u2551sh> exit ");
  for (int row = 1; row <= 21; ++row) {
    EXPECT_EQ(term.Text(row, 0, 4), "\u2551" + std::to_string(39 + row) + " ") << term.Dump();
  }
  term.Type("n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(ScreenToolOnTerminal, TheQuestionFollowsWhatTheShellWroteLast) {
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  StartScreenToolShell(term);
  term.Type("printf 'AB'; exit\r");
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  EXPECT_EQ(term.CursorRow(), 23);
  EXPECT_EQ(term.Text(23, 0, 3 + static_cast<int>(kQuestion.size())),
            "\u2551AB" + std::string(kQuestion));
  ExpectFrameWhole(term);
}

// While the size message shows, the shell keeps running and drawing, but no key reaches it.
TEST(ScreenToolOnTerminal, KeysTypedWhileTheScreenCannotBeSeenNeverReachTheShell) {
  TempDirectory dir;
  PtyOptions options = ZankitWithShell(ZANKIT_BIN);
  options.cwd = dir.path();
  PtyScreen term(options);
  StartScreenToolShell(term);
  const int fifo = testing_support::ReplaceByHeldFifo(dir.File("fifo"));
  ASSERT_GE(fifo, 0);
  term.Type("read line < fifo; echo got-$line\r");
  ASSERT_TRUE(term.WaitForKeysRead()) << term.Dump();

  term.Resize(20, 70);
  ASSERT_TRUE(term.WaitForText("Please enlarge it.")) << term.Dump();
  // Blind, these would create the file.
  term.Type("touch unseen\r");
  ASSERT_TRUE(term.WaitForKeysRead()) << term.Dump();
  ASSERT_EQ(write(fifo, "meanwhile\n", 10), 10);
  // Until the shell has read the line, the FIFO holds it.
  ASSERT_TRUE(term.WaitUntil([&] {
    int unread = -1;
    return ioctl(fifo, FIONREAD, &unread) == 0 && unread == 0;
  })) << term.Dump();
  close(fifo);

  term.Resize(25, 80);
  // The screen comes back with what the shell drew meanwhile, and nothing of the keys.
  ASSERT_TRUE(term.WaitForRowText(22, 1, "got-meanwhile ")) << term.Dump();
  ASSERT_TRUE(CursorBehind(term, "sh> ")) << term.Dump();
  ExpectFrameWhole(term);
  for (const std::string& row : term.ScreenRows()) {
    EXPECT_EQ(row.find("touch"), std::string::npos) << term.Dump();
  }
  // Keys reach the shell again.
  term.Type("echo seen-$((6*7))\r");
  ASSERT_TRUE(term.WaitForRowText(22, 1, "seen-42 ")) << term.Dump();
  EXPECT_EQ(access((dir / "unseen").c_str(), F_OK), -1);
  LeaveShellAndProgram(term);
}

TEST(ScreenToolOnTerminal, CtrlCWhileTheScreenCannotBeSeenEndsTheProgramAndTheShell) {
  TempDirectory dir;
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  StartScreenToolShell(term);
  const std::string pidFile = dir / "pid";
  term.Type("echo $$ > " + pidFile + "\r");
  pid_t shell = 0;
  ASSERT_TRUE(term.WaitUntil([&] { return (shell = testing_support::PidWrittenTo(pidFile)) > 0; }))
      << term.Dump();
  term.Resize(20, 70);
  ASSERT_TRUE(term.WaitForText("Please enlarge it.")) << term.Dump();
  term.Type("\x03");
  EXPECT_EQ(term.WaitExit(), 6);
  EXPECT_TRUE(testing_support::ProcessGone(shell));
  testing_support::ExpectTerminalGivenBack(term);
}

TEST(ScreenToolOnTerminal, VideoModeTableThenAFreshWindowInTheChosenColours) {
  PtyScreen term(ZankitWithShell(ZANKIT_BIN));
  OpenScreenTool(term);
  term.Type("b");
  ASSERT_TRUE(term.WaitForRowText(23, 1, "  ---ENTER CHOICE OF BIOS VIDEO MODE -->"))
      << term.Dump();
  EXPECT_EQ(term.Text(1, 1, 42), "*                         BIOS VIDEO MODES");
  term.Type("259\r");
  ASSERT_TRUE(term.WaitForRowText(1, 1, std::string(kQuestion))) << term.Dump();
  EXPECT_EQ(term.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  EXPECT_EQ(term.Text(2, 1, 10), "          ");

  term.Type("y");
  ASSERT_TRUE(term.WaitForRowText(16, 1, "--->")) << term.Dump();
  term.Type("c");
  ASSERT_TRUE(term.WaitForRowText(18, 1, "Enter the number (in decimal) for the color desired -->"))
      << term.Dump();
  term.Type("30\r");
  ASSERT_TRUE(term.WaitForRowText(19, 1, std::string(kQuestion))) << term.Dump();
  EXPECT_EQ(term.Foreground(19, 1), kAnsiBrightYellow);
  EXPECT_EQ(term.Background(19, 1), kAnsiBlue);
  EXPECT_EQ(term.Background(19, 28), kAnsiBlue);
  EXPECT_EQ(term.Background(19, 29), 0);  // what was on the screen keeps its colours
  term.Type("n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  for (int col : {0, 30, 79}) {
    EXPECT_EQ(term.Foreground(0, col), kAnsiBrightYellow);
    EXPECT_EQ(term.Background(12, col), kAnsiBlue);
  }
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

// The PC's own colours, as a truecolor terminal takes them: the frame in light grey on black,
// then yellow on brown (attribute 6EH) after the colour command, brown as brown.
TEST(ScreenToolOnTerminal, ATrueColourTerminalShowsThePcsOwnColours) {
  constexpr int kLightGrey = 0xAAAAAA, kBlack = 0x000000, kYellow = 0xFFFF55, kBrown = 0xAA5500;
  for (const char* colorterm : {"truecolor", "24bit"}) {
    SCOPED_TRACE(colorterm);
    PtyOptions options = ZankitWithShell(ZANKIT_BIN);
    options.env.emplace_back("COLORTERM", colorterm);
    PtyScreen term(options);
    OpenScreenTool(term);
    EXPECT_EQ(term.ForegroundRgb(0, 0), kLightGrey);
    EXPECT_EQ(term.BackgroundRgb(0, 0), kBlack);
    EXPECT_EQ(term.Foreground(0, 0), -2);  // no palette colour anywhere
    term.Type("c");
    ASSERT_TRUE(
        term.WaitForRowText(23, 1, "Enter the number (in decimal) for the color desired -->"))
        << term.Dump();
    term.Type("110\r");
    ASSERT_TRUE(term.WaitUntil([&] { return ColumnOf(term, 23, kQuestion) == 1; })) << term.Dump();
    for (int col = 1; col < 1 + static_cast<int>(kQuestion.size()); ++col) {
      ASSERT_EQ(term.ForegroundRgb(23, col), kYellow) << "column " << col;
      ASSERT_EQ(term.BackgroundRgb(23, col), kBrown) << "column " << col;
    }
    term.Type("n");
    ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
    EXPECT_EQ(term.BackgroundRgb(12, 40), kBrown);
    term.Type("n");
    EXPECT_EQ(term.WaitExit(), 0);
  }
}

// Any other COLORTERM keeps the 16 ANSI colours, brown as the terminal's yellow.
TEST(ScreenToolOnTerminal, OtherTerminalsKeepTheSixteenAnsiColours) {
  constexpr int kAnsiYellow = 3;
  for (const char* colorterm : {"", "256", "yes", "TRUECOLOR"}) {
    SCOPED_TRACE(colorterm);
    PtyOptions options = ZankitWithShell(ZANKIT_BIN);
    options.env.emplace_back("COLORTERM", colorterm);
    PtyScreen term(options);
    OpenScreenTool(term);
    term.Type("c");
    ASSERT_TRUE(
        term.WaitForRowText(23, 1, "Enter the number (in decimal) for the color desired -->"))
        << term.Dump();
    term.Type("110\r");
    ASSERT_TRUE(term.WaitUntil([&] { return ColumnOf(term, 23, kQuestion) == 1; })) << term.Dump();
    EXPECT_EQ(term.Foreground(23, 1), kAnsiBrightYellow);
    EXPECT_EQ(term.Background(23, 1), kAnsiYellow);
    EXPECT_EQ(term.ForegroundRgb(23, 1), -1);
    term.Type("n");
    ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
    term.Type("n");
    EXPECT_EQ(term.WaitExit(), 0);
  }
}

}  // namespace
