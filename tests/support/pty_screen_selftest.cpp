// PtyScreen checked against /bin/sh and printf, whose terminal output is known exactly.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "tests/support/pty_screen.h"

namespace testing_support {
namespace {

// The script is a single argument after -c, so the shell does the word splitting and quoting.
// Backslashes are doubled in the C++ literals so that printf in the shell, not the C++ compiler,
// decodes the escapes.
PtyOptions Shell(const std::string& script) {
  PtyOptions options;
  options.argv = {"/bin/sh", "-c", script};
  return options;
}

TEST(PtyScreenTest, ShowsUtf8TextAndReportsExitCode) {
  // The octal bytes 303 251 are U+00E9 and 342 226 222 are U+2592. With the leading space in
  // column 0, "caf" fills columns 1 to 3, which puts the two characters at columns 4 and 6.
  PtyScreen pty(Shell("printf 'hello\\n caf\\303\\251 \\342\\226\\222\\n'; exit 3"));
  EXPECT_EQ(pty.WaitExit(), 3) << pty.Dump();
  EXPECT_EQ(pty.RowText(0), "hello" + std::string(75, ' '));
  // ONLCR turned the newline into CR LF, so the second line starts at column 0.
  EXPECT_EQ(pty.Text(1, 0, 7), " caf\u00e9 \u2592");
  EXPECT_EQ(pty.CodePoint(1, 4), U'\u00e9');
  EXPECT_EQ(pty.CodePoint(1, 6), U'\u2592');
  EXPECT_EQ(pty.CodePoint(1, 7), U' ');
  EXPECT_EQ(pty.RawOutput(), "hello\r\n caf\303\251 \342\226\222\r\n");
}

TEST(PtyScreenTest, ReportsColoursAndAttributesAsRequested) {
  // The blue background is set before the erase, so the whole screen takes it. Blink and reverse
  // come on after D and stay on for X and Y, as only the last reset ends them.
  PtyScreen pty(
      Shell("printf '\\033[44m\\033[2J\\033[H\\033[31mR\\033[0m\\033[1;92mG\\033[0mD"
            "\\033[5;7m\\033[38;5;200mX\\033[38;2;1;2;3mY\\033[0m'"));
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  // Erasing with a background set fills the screen with it, as on a real terminal.
  EXPECT_EQ(pty.Background(20, 70), 4);
  // SGR 44 changes the background alone, so an erased cell keeps the default foreground, read as
  // -1.
  EXPECT_EQ(pty.Foreground(20, 70), -1);
  EXPECT_EQ(pty.Foreground(0, 0), 1);
  EXPECT_EQ(pty.Background(0, 0), 4);
  EXPECT_FALSE(pty.Bold(0, 0));
  // SGR 92 is bright green: 92 - 90 + 8 gives palette index 10. The 1 beside it sets bold
  // separately.
  EXPECT_EQ(pty.Foreground(0, 1), 10);
  EXPECT_TRUE(pty.Bold(0, 1));
  EXPECT_EQ(pty.Background(0, 1), -1);
  EXPECT_EQ(pty.Foreground(0, 2), -1);
  EXPECT_FALSE(pty.Bold(0, 2));
  EXPECT_TRUE(pty.Blink(0, 3));
  EXPECT_TRUE(pty.Reverse(0, 3));
  EXPECT_FALSE(pty.Reverse(0, 2));
  EXPECT_EQ(pty.Foreground(0, 3), 200);
  EXPECT_EQ(pty.Foreground(0, 4), -2);
  EXPECT_EQ(pty.Text(0, 0, 5), "RGDXY");
}

TEST(PtyScreenTest, TracksCursorAndWindowSize) {
  PtyOptions options = Shell("stty size; printf '\\033[5;10Hxy\\033[?25l'");
  options.rows = 30;
  options.cols = 100;
  PtyScreen pty(options);
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  // stty prints rows before columns. The trailing blank in the expected text proves that no
  // further digit follows 100.
  EXPECT_EQ(pty.RowText(0).substr(0, 7), "30 100 ");
  EXPECT_EQ(pty.RowText(29).size(), 100u);
  // The escape counts from 1, so 5;10 is cell (4,9) here. Two characters then move the cursor on
  // to column 11.
  EXPECT_EQ(pty.Text(4, 9, 2), "xy");
  EXPECT_EQ(pty.CursorRow(), 4);
  EXPECT_EQ(pty.CursorCol(), 11);
  EXPECT_FALSE(pty.CursorVisible());
  EXPECT_THROW(pty.CodePoint(30, 0), std::out_of_range);
}

TEST(PtyScreenTest, DeliversKeystrokesToAProgramReadingOneKey) {
  // Raw mode lets dd receive one byte without waiting for Enter, and -echo keeps the typed key off
  // the screen. "ready" is printed after stty, so once it shows, the mode is in force and typing
  // can begin.
  PtyScreen pty(Shell(
      "stty raw -echo; printf 'ready'; k=$(dd bs=1 count=1 2>/dev/null); printf '[%s]' \"$k\"; "
      "stty sane"));
  ASSERT_TRUE(pty.WaitForRowText(0, 0, "ready")) << pty.Dump();
  pty.Type("q");
  // An echoed key would appear as "readyq[q]" and fail this match.
  EXPECT_TRUE(pty.WaitForText("ready[q]")) << pty.Dump();
  EXPECT_EQ(pty.WaitExit(), 0) << pty.Dump();
}

TEST(PtyScreenTest, AnswersCursorPositionRequest) {
  // Six bytes come back: ESC [ 3 ; 7 R. The ESC is dropped so the reply can be shown.
  PtyScreen pty(Shell(
      "stty raw -echo; printf '\\033[3;7H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); stty sane; "
      "printf '\\033[10;1H<%s>' \"${r#?}\""));
  // The reply holds no newline, so the script needs raw mode to read it, and dd stops by itself
  // after the sixth byte.
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  EXPECT_EQ(pty.Text(9, 0, 7), "<[3;7R>") << pty.Dump();
}

TEST(PtyScreenTest, PassesEnvironmentDirectoryAndControllingTerminal) {
  // The form ${HOME-unset} substitutes only when the variable is absent, so an empty HOME would
  // print nothing and fail. Opening /dev/tty works only for a process that has a controlling
  // terminal.
  PtyOptions options = Shell(
      "printf '%s|%s|%s|%s|' \"$PTY_SCREEN_PROBE\" \"${HOME-unset}\" \"$TERM\" \"$(pwd)\"; "
      "printf 'via tty' > /dev/tty");
  options.env = {{"PTY_SCREEN_PROBE", "yes"}};
  options.unsetEnv = {"HOME"};
  options.cwd = "/";
  PtyScreen pty(options);
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  EXPECT_TRUE(pty.WaitForRowText(0, 0, "yes|unset|xterm-256color|/|via tty")) << pty.Dump();
}

TEST(PtyScreenTest, ReadsAllOutputOfAnExitedChild) {
  PtyScreen pty(Shell("i=1; while [ $i -le 3000 ]; do echo line$i; i=$((i+1)); done"));
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  // The newline after line3000 leaves the cursor on the last of 25 rows, 24, so the final text
  // sits on row 23. Output still unread when the child ended would be missing here.
  EXPECT_EQ(pty.Text(23, 0, 9), "line3000 ") << pty.Dump();
  EXPECT_EQ(pty.Text(22, 0, 9), "line2999 ") << pty.Dump();
  EXPECT_EQ(pty.CursorRow(), 24);
  // The first lines have long scrolled off the screen, so only the raw bytes can show that they
  // arrived.
  EXPECT_NE(pty.RawOutput().find("line1\r\nline2\r\n"), std::string::npos);
}

TEST(PtyScreenTest, ReportsSignalsAndKillsARunningChild) {
  {
    PtyScreen pty(Shell("kill -TERM $$"));
    // Death by a signal is reported as a shell does it: SIGTERM is 15, giving 143.
    EXPECT_EQ(pty.WaitExit(), 128 + SIGTERM);
  }
  pid_t pid;
  {
    // With exec, sleep takes over the shell's process id, so there is no separate child that could
    // outlive the shell.
    PtyScreen pty(Shell("printf 'waiting'; exec sleep 1000"));
    ASSERT_TRUE(pty.WaitForText("waiting")) << pty.Dump();
    EXPECT_FALSE(pty.Exited());
    pid = pty.Pid();
  }
  // Reaped by the destructor, so the process no longer exists even as a zombie.
  EXPECT_EQ(kill(pid, 0), -1);
  // ESRCH means no such process; EPERM would also return -1, but for a process that exists.
  EXPECT_EQ(errno, ESRCH);
}

// Each failure must surface from the constructor itself, not later as an exit code. An empty argv
// is told apart by its exception type.
TEST(PtyScreenTest, ThrowsWhenTheProgramCannotStart) {
  PtyOptions missing;
  missing.argv = {"pty-screen-no-such-program"};
  EXPECT_THROW(PtyScreen{missing}, std::runtime_error);
  PtyOptions badDirectory = Shell("true");
  badDirectory.cwd = "/nonexistent/directory";
  EXPECT_THROW(PtyScreen{badDirectory}, std::runtime_error);
  EXPECT_THROW(PtyScreen{PtyOptions{}}, std::invalid_argument);
}

}  // namespace
}  // namespace testing_support
