// The programs' command lines: what a user sees from --help, --version, a wrong argument and a
// terminal that cannot take the full screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/pty_screen.h"

namespace {

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::PtyOptions;
using testing_support::PtyScreen;

// The first element of argv is the program to run, the rest its arguments; other settings keep
// ProgramRun's defaults.
ProgramResult RunWith(std::vector<std::string> argv) {
  ProgramRun run;
  run.argv = std::move(argv);
  return testing_support::Run(run);
}

// One row holds one phrase to look for, so the same program and option recur when several phrases
// of one text matter.
struct InformationCase {
  const char* program;
  const char* option;
  const char* firstLine;
  const char* alsoSays;  // a line or phrase the text must hold
};

TEST(CommandLine, HelpAndVersionPrintOnStandardOutputAndExitZero) {
  const InformationCase cases[] = {
      {ZANKIT_BIN, "--help", "Usage: zankit", "The manual: man zankit"},
      {ZANKIT_BIN, "--help", "Usage: zankit", "ZANKIT_PRINTER"},
      {ZANKIT_BIN, "--help", "Usage: zankit", "  --version "},
      {ZANKIT_BIN, "--version", "zankit (ZANDORA-KIT) 1.2", ""},
      {CYMBREL_BIN, "--help", "Usage: cymbrel", "The manual: man cymbrel"},
      {CYMBREL_BIN, "--help", "Usage: cymbrel", "SHELL"},
      {CYMBREL_BIN, "--version", "cymbrel (Screen Manipulator) 1.1", ""},
  };
  for (const InformationCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.option);
    const ProgramResult result = RunWith({c.program, c.option});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // The whole first line must match, not just its beginning; without a line end, find gives npos
    // and substr takes the entire text.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), c.firstLine);
    EXPECT_NE(result.out.find(c.alsoSays), std::string::npos) << result.out;
    EXPECT_EQ(result.out.back(), '\n');
    // Fits an 80-column terminal without wrapping.
    for (std::size_t at = 0, end; (end = result.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
      // The length leaves out the line end, so 79 bytes pass and 80 fail. For "ab\ncd\n" the loop
      // measures 0 to 2, then 3 to 5, and stops at 6, where no line end is left. Text behind the
      // last line end would go unmeasured, which is why the check above wants the output to finish
      // with one.
      EXPECT_LT(end - at, 80u) << result.out.substr(at, end - at);
    }
    // Nothing of the screen: no escape sequence, no banner.
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.out.find("COMPUTER SOFTWARE PRODUCTS"), std::string::npos);
  }
}

// The help's exit status 1 quotes the line a failed write really puts on standard error, so its
// words are the program's own.
TEST(CommandLine, CymbrelHelpQuotesItsWriteErrorAsTheProgramWritesIt) {
  ProgramRun full;
  full.argv = {CYMBREL_BIN};
  full.input = "n";
  full.outputFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full.outputFd, 0);
  const ProgramResult failed = testing_support::Run(full);
  close(full.outputFd);
  EXPECT_EQ(failed.exitCode, 1);
  ASSERT_EQ(failed.err, "cymbrel: standard output: No space left on device\n");

  std::string help = RunWith({CYMBREL_BIN, "--help"}).out;
  std::replace(help.begin(), help.end(), '\n', ' ');
  const std::string quoted = '"' + failed.err.substr(0, failed.err.size() - 1) + '"';
  EXPECT_NE(help.find("; 1 when a write to standard output fails, said on standard error as in " +
                      quoted),
            std::string::npos)
      << help;
}

// The message is the complete error text, both lines with their line ends, since the test compares
// for equality.
struct RefusalCase {
  std::vector<std::string> argv;
  const char* message;
};

// A valid option does not excuse what follows it: "--help more" and "--version -x" are still
// refused with exit code 2. A lone "-" counts as an argument, not as an option.
TEST(CommandLine, AWrongArgumentIsNamedOnStandardErrorWithExitTwo) {
  const RefusalCase cases[] = {
      {{ZANKIT_BIN, "--bogus"}, "zankit: unknown option '--bogus'\nTry 'zankit --help'.\n"},
      {{ZANKIT_BIN, "-h"}, "zankit: unknown option '-h'\nTry 'zankit --help'.\n"},
      {{ZANKIT_BIN, "stray"}, "zankit: unexpected argument 'stray'\nTry 'zankit --help'.\n"},
      {{ZANKIT_BIN, "--help", "more"},
       "zankit: unexpected argument 'more'\nTry 'zankit --help'.\n"},
      {{ZANKIT_BIN, "-"}, "zankit: unexpected argument '-'\nTry 'zankit --help'.\n"},
      {{CYMBREL_BIN, "--bogus"}, "cymbrel: unknown option '--bogus'\nTry 'cymbrel --help'.\n"},
      {{CYMBREL_BIN, "--version", "-x"}, "cymbrel: unknown option '-x'\nTry 'cymbrel --help'.\n"},
      {{CYMBREL_BIN, "keys.txt"},
       "cymbrel: unexpected argument 'keys.txt'\nTry 'cymbrel --help'.\n"},
  };
  for (const RefusalCase& c : cases) {
    // In each row the refused argument stands last, so it labels the failure.
    SCOPED_TRACE(c.argv.back());
    const ProgramResult result = RunWith(c.argv);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
  }
}

TEST(CommandLine, OnATerminalHelpPrintsTheUsageAndNeverStartsTheScreen) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN, "--help"};
  PtyScreen term(options);
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_NE(term.Dump().find("The manual: man zankit"), std::string::npos) << term.Dump();
  // Searched in the raw bytes, because a sequence the emulated terminal acted on would not show up
  // as text in its dump.
  EXPECT_EQ(term.RawOutput().find('\x1b'), std::string::npos);
  // Line editing still on after the exit means the user's shell does not inherit a raw terminal.
  EXPECT_TRUE(term.LineEditingOn());
}

TEST(CommandLine, ADumbTerminalIsToldZankitNeedsCursorAddressing) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.env = {{"TERM", "dumb"}};
  PtyScreen term(options);
  // Exit code 1 sets an unsuitable terminal apart from a wrong argument, which gives 2.
  EXPECT_EQ(term.WaitExit(), 1);
  // Only the message: not one control sequence such a terminal would print as garbage.
  EXPECT_EQ(term.RawOutput().find('\x1b'), std::string::npos) << term.RawOutput();
  EXPECT_NE(term.Dump().find("cursor addressing"), std::string::npos) << term.Dump();
  EXPECT_TRUE(term.LineEditingOn());
}

// Short of descriptors for what they open on the terminal (its event pipe), both programs say so
// in one line and leave the terminal as they found it: not one byte besides the message.
TEST(CommandLine, TooFewDescriptorsAreNamedInOneLineWithTheTerminalUntouched) {
  struct Case {
    const char* program;
    const char* limit;
    const char* output;
  };
  const Case cases[] = {
      {ZANKIT_BIN, "4",
       "zankit: cannot start: Too many open files (at most 4 at once: ulimit -n)\r\n"},
      {ZANKIT_BIN, "5",
       "zankit: cannot start: Too many open files (at most 5 at once: ulimit -n)\r\n"},
      {CYMBREL_BIN, "4",
       "cymbrel: cannot start: Too many open files (at most 4 at once: ulimit -n)\r\n"},
      {CYMBREL_BIN, "5",
       "cymbrel: cannot start: Too many open files (at most 5 at once: ulimit -n)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " with ulimit -n " + c.limit);
    PtyOptions options;
    // Only the standard descriptors are left open below the limit, whatever the test inherited.
    options.argv = {"/bin/sh", "-c",
                    "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- && ulimit -n \"$1\" && exec \"$0\"",
                    c.program, c.limit};
    PtyScreen term(options);
    EXPECT_EQ(term.WaitExit(), 1);
    EXPECT_EQ(term.RawOutput(), c.output);
    EXPECT_TRUE(term.LineEditingOn());
  }
}

TEST(CommandLine, WithoutArgumentsZankitStartsItsScreenAsBefore) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"TERM"};  // an unset TERM is taken as a capable terminal
  PtyScreen term(options);
  // Each wait is an ASSERT because the next key makes sense only once its prompt is showing; a
  // failed wait ends the test with a dump of the screen.
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("q");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  // Answering "n" ends the program normally with 0, whereas "y" would lead back to the menu.
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

// A name or an argument that holds escape sequences, C1 controls or bytes that are no UTF-8 reaches
// the terminal of standard error written out, never raw: a crafted file name would otherwise write
// the clipboard (OSC 52), clear the screen or start a sequence of its own.
TEST(CommandLine, AHostileNameInAMessageIsWrittenOutAndNothingOfItActsOnTheTerminal) {
  const std::string hostile = "x\x1b]52;c;aGk=\a\x1b[2J";
  const std::string shown = "'x\\033]52;c;aGk=\\a\\033[2J'";
  const std::string zankitUsage = "\r\nTry 'zankit --help'.\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    int exitCode;
    std::string output;
  };
  const Case cases[] = {
      {"a text that cannot be read",
       {ZANKIT_BIN, "convert", "c", hostile, "out.c"},
       1,
       "zankit: cannot read " + shown + ": No such file or directory\r\n"},
      {"an output that cannot be made",
       {ZANKIT_BIN, "convert", "c", "/dev/null", hostile + "/WORK."},
       1,
       "zankit: cannot create 'x\\033]52;c;aGk=\\a\\033[2J/WORK.C': No such file or directory\r\n"},
      {"a language",
       {ZANKIT_BIN, "convert", hostile, "/dev/null"},
       2,
       "zankit: convert: unknown language " + shown +
           " (Modula-2, Pascal, Tiny Pascal, Lisp, C, QuickBasic, GW Basic, DOS batch file, or the "
           "menu's letter m, p, t, l, c, q, g or d)" +
           zankitUsage},
      {"an option of convert",
       {ZANKIT_BIN, "convert", "c", "/dev/null", "-" + hostile},
       2,
       "zankit: convert: unknown option '-x\\033]52;c;aGk=\\a\\033[2J'" + zankitUsage},
      {"an argument of zankit",
       {ZANKIT_BIN, hostile},
       2,
       "zankit: unexpected argument " + shown + zankitUsage},
      {"an option of cymbrel",
       {CYMBREL_BIN, "--" + hostile},
       2,
       "cymbrel: unknown option '--x\\033]52;c;aGk=\\a\\033[2J'\r\nTry 'cymbrel --help'.\r\n"},
      // CSI as a Latin-1 byte and as UTF-8, and a byte no UTF-8 sequence starts with.
      {"C1 controls and bytes that are no UTF-8",
       {CYMBREL_BIN,
        "\x9b"
        "2J\xc2\x9b"
        "1;1H\xff\xc3\xa9"},
       2,
       "cymbrel: unexpected argument '\\x9b2J\\xc2\\x9b1;1H\\xff\xc3\xa9'\r\nTry 'cymbrel "
       "--help'.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyOptions options;
    options.argv = c.argv;
    PtyScreen term(options);
    EXPECT_EQ(term.WaitExit(), c.exitCode);
    EXPECT_EQ(term.RawOutput(), c.output);
    EXPECT_TRUE(term.LineEditingOn());
  }
}

}  // namespace
