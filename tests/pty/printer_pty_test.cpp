// zankit's printer tool on a pseudo-terminal: what the user sees, what reaches the printer, and
// how the program ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process_wait.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::PidWrittenTo;
using testing_support::ProcessEnded;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReadFile;
using testing_support::TempDirectory;

// The printer travels in ZANKIT_PRINTER: a path such as /dev/full, or a shell command when the
// value starts with "|". A test that assigns `env` anew loses that entry.
PtyOptions Zankit(const std::string& printer) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC"};
  options.env = {{"ZANKIT_PRINTER", printer}};
  return options;
}

// The bottom text row these tests watch; older lines are found by counting up from it as the
// screen scrolls.
constexpr int kPromptRow = 23;
constexpr std::string_view kPrompt = "Enter Selection --> ";

// Opens the printer tool and waits at its prompt.
void EnterPrinterTool(PtyScreen& term) {
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("p");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  // The prompt's 20 characters start at column 1, so column 21 is just behind it, where the answer
  // is typed.
  ASSERT_TRUE(term.WaitUntil([&] { return term.CursorCol() == 21; })) << term.Dump();
}

// Types a selection and waits until the menu is back, the selection scrolled up behind it.
void Select(PtyScreen& term, char key) {
  term.Type(std::string(1, key));
  // Row 5 comes first because the old prompt already stands on row 23 and would match at once. For
  // the same reason, successive calls need different keys: the row 5 line of an equal selection
  // would still be there.
  ASSERT_TRUE(term.WaitForRowText(5, 1, std::string(kPrompt) + key)) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
}

// Must start at the tool's prompt. Callers read the printer's output only after this, when the
// program has ended.
void QuitToTheEnd(PtyScreen& term) {
  term.Type("q");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

TEST(PrinterOnTerminal, SelectionsReachThePrinterFileAndTheMenuBoxShows) {
  TempDirectory dir;
  // The file has to exist beforehand: a missing path is answered with the not-ready question.
  const std::string out = dir.File("printer", "");
  PtyScreen term(Zankit(out));
  EnterPrinterTool(term);
  EXPECT_EQ(term.Text(6, 1, 60), "        ----------------------------------------------------");
  EXPECT_EQ(term.Text(7, 1, 60), "        |   Printer Control Codes  [Epson FX-80]           |");
  EXPECT_EQ(term.Text(17, 1, 60), "        |  [9] - 15 space left margin with condensed type  |");
  Select(term, '8');
  Select(term, '4');
  QuitToTheEnd(term);
  // Selection 8 sends the first four bytes and 4 sends ESC H; finding both shows that the second
  // job did not replace the first.
  EXPECT_EQ(ReadFile(out), "\x1b\x57\x01\x0f\x1b\x48");
}

TEST(PrinterOnTerminal, CommandPrinterGetsEachJobOnItsInput) {
  TempDirectory dir;
  const std::string out = dir.Path("out");
  // Appending keeps both jobs even if the command is started anew for each.
  PtyScreen term(Zankit("|cat >> '" + out + "'"));
  EnterPrinterTool(term);
  Select(term, 'r');
  Select(term, '9');
  QuitToTheEnd(term);
  // ESC @ comes from r; the rest from 9, whose last byte is the 15 of the menu's left margin.
  EXPECT_EQ(ReadFile(out), "\x1b\x40\x0f\x1b\x6c\x0f");
}

TEST(PrinterOnTerminal, DefaultQueueOutputStaysOffTheScreen) {
  TempDirectory dir;
  const std::string got = dir.Path("got");
  dir.File("lp",
           "#!/bin/sh\ncat > '" + got + "'\necho 'request id is fx80-7 (1 file(s))'\n" +
               "echo 'lp: CHATTER' >&2\n",
           0755);
  PtyOptions options = Zankit("");
  // This replaces the whole list, dropping the empty ZANKIT_PRINTER, and puts the script's
  // directory ahead of the system's, so its lp is found first.
  options.env = {{"PATH", dir.Path("") + ":/usr/bin:/bin"}};
  options.unsetEnv.push_back("ZANKIT_PRINTER");
  PtyScreen term(options);
  EnterPrinterTool(term);
  Select(term, '1');
  ASSERT_TRUE(term.Settle()) << term.Dump();
  // The raw output also holds text that was later overwritten or scrolled away.
  EXPECT_EQ(term.RawOutput().find("request id"), std::string::npos);
  EXPECT_EQ(term.RawOutput().find("CHATTER"), std::string::npos);
  QuitToTheEnd(term);
  EXPECT_EQ(ReadFile(got), "\x0c");
}

TEST(PrinterOnTerminal, AbortAtNotReadyEndsWithExitCodeEight) {
  for (std::string printer : {"/dev/full", "missing"}) {
    TempDirectory dir;
    if (printer == "missing") printer = dir.Path("missing");
    PtyScreen term(Zankit(printer));
    EnterPrinterTool(term);
    term.Type("1");
    ASSERT_TRUE(term.WaitForRowText(kPromptRow - 1, 1, "Not ready error writing device PRN"))
        << term.Dump();
    ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, "Abort, Retry, Ignore, Fail?")) << term.Dump();
    EXPECT_EQ(term.Text(kPromptRow - 2, 1, 21), "Enter Selection --> 1");
    term.Type("A");
    EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
    // The answer's own line end and the one below the screen at the end each scrolled it up.
    EXPECT_EQ(term.Text(kPromptRow - 2, 1, 28), "Abort, Retry, Ignore, Fail?A");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
  }
}

TEST(PrinterOnTerminal, RetryThenIgnoreGoesBackToTheMenu) {
  TempDirectory dir;
  const std::string missing = dir.Path("missing");
  PtyScreen term(Zankit(missing));
  EnterPrinterTool(term);
  term.Type("6");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, "Abort, Retry, Ignore, Fail?")) << term.Dump();
  term.Type("r");
  // The second try fails as the first did, and asks again below the first answer.
  ASSERT_TRUE(term.WaitForRowText(kPromptRow - 2, 1, "Abort, Retry, Ignore, Fail?r"))
      << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kPromptRow - 1, 1, "Not ready error writing device PRN"))
      << term.Dump();
  term.Type("i");
  // The redrawn menu pushes the answered question up 18 rows, from 23 to 5.
  ASSERT_TRUE(term.WaitForRowText(5, 1, "Abort, Retry, Ignore, Fail?i")) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  QuitToTheEnd(term);
  // Neither try may create the missing printer as an ordinary file.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// A printer command that prints the job once the file `release` appears, and until then keeps
// the program waiting.
std::string CommandHeldUntil(const std::string& release, const std::string& out) {
  return "|while [ ! -e '" + release + "' ]; do sleep 0.05; done; cat >> '" + out + "'";
}

TEST(PrinterOnTerminal, AJobThatWaitsShowsTheKeyAndThenANoteThatGoesWhenItEnds) {
  TempDirectory dir;
  const std::string out = dir.Path("out");
  PtyScreen term(Zankit(CommandHeldUntil(dir.Path("release"), out)));
  EnterPrinterTool(term);
  ASSERT_TRUE(term.Settle()) << term.Dump();
  const std::vector<std::string> before = term.ScreenRows();
  term.Type("5");
  // The key is shown behind the prompt while the job waits, not only once it has gone out.
  ASSERT_TRUE(term.WaitForRowText(kPromptRow - 1, 1, std::string(kPrompt) + "5")) << term.Dump();
  // After a second the bottom row says what the program waits for, and counts the seconds.
  ASSERT_TRUE(term.WaitForText("printing on PRN... 1 s")) << term.Dump();
  ASSERT_TRUE(term.WaitForText("printing on PRN... 2 s")) << term.Dump();
  EXPECT_EQ(term.RowText(24).substr(0, 3), before[24].substr(0, 3)) << "the frame's corner";
  testing_support::WriteFile(dir.Path("release"), "");
  ASSERT_TRUE(term.WaitForRowText(5, 1, std::string(kPrompt) + "5")) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  ASSERT_TRUE(term.Settle()) << term.Dump();
  EXPECT_EQ(term.RowText(24), before[24]);
  QuitToTheEnd(term);
  EXPECT_EQ(ReadFile(out), "\x1b\x47");
}

TEST(PrinterOnTerminal, CtrlCWhileTheWaitIsShownEndsWithSix) {
  TempDirectory dir;
  PtyScreen term(Zankit(CommandHeldUntil(dir.Path("release"), dir.Path("out"))));
  EnterPrinterTool(term);
  term.Type("1");
  ASSERT_TRUE(term.WaitForText("printing on PRN... 1 s")) << term.Dump();
  term.Type("\x03");
  EXPECT_EQ(term.WaitExit(), 6) << term.Dump();
  EXPECT_TRUE(term.LineEditingOn());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out")));
}

// A command that writes to /dev/tty, a title and a screen switch among it, does not reach the
// user's terminal: it has none, its write fails, and the job goes on to be printed.
TEST(PrinterOnTerminal, ACommandThatWritesToTheTerminalDoesNotReachIt) {
  TempDirectory dir;
  const std::string out = dir.Path("out");
  PtyScreen term(
      Zankit("|printf '\\033]0;TTY-%s\\007\\033[?1049hTTY-%s' TITLE TEXT > /dev/tty; cat >> '" +
             out + "'"));
  EnterPrinterTool(term);
  Select(term, '1');
  ASSERT_TRUE(term.Settle()) << term.Dump();
  EXPECT_EQ(term.RawOutput().find("TTY-"), std::string::npos) << term.Dump();
  QuitToTheEnd(term);
  EXPECT_EQ(ReadFile(out), "\x0c");
}

// The job's command is killed from outside while the job waits for it, after it has started a
// process in its process group that ignores the hang-up and the end (a shell's background
// command): the job fails as one whose command was killed, and that process ends with it while
// the program still asks; nothing of the job waits for the program's own end.
TEST(PrinterOnTerminal, ACommandKilledFromOutsideTakesWhatItLeftRunningWithIt) {
  TempDirectory dir;
  const std::string member = dir.Path("member");
  PtyScreen term(Zankit("|echo $$ > '" + dir.Path("pid") +
                        "'; sh -c 'trap \"\" HUP TERM; echo $$ > " + member +
                        "; exec sleep 3334' & sleep 3333"));
  EnterPrinterTool(term);
  term.Type("1");
  pid_t command = -1;
  pid_t left = -1;
  ASSERT_TRUE(term.WaitUntil([&] {
    return (command = PidWrittenTo(dir.Path("pid"))) > 0 && (left = PidWrittenTo(member)) > 0;
  })) << term.Dump();
  ASSERT_EQ(kill(command, SIGKILL), 0);
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, "Abort, Retry, Ignore, Fail?")) << term.Dump();
  EXPECT_NE(term.RowText(24).find("was ended by signal 9 (Killed)"), std::string::npos)
      << term.Dump();
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(left); })) << "left running: " << left;
  EXPECT_EQ(term.Text(kPromptRow, 1, 27), "Abort, Retry, Ignore, Fail?") << term.Dump();
  if (!ProcessEnded(left)) kill(left, SIGKILL);
  term.Type("a");
  EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
}

}  // namespace
