// Why the printer failed, as the user of the real zankit sees it: while "Not ready error writing
// device PRN" asks, the host's reason stands on the bottom row, one line, its control characters
// written out; once the question is answered, the frame it covered is back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::TempDirectory;

constexpr int kBottomRow = 24;
constexpr int kPromptRow = 23;
constexpr std::string_view kPrompt = "Enter Selection --> ";
constexpr std::string_view kQuestion = "Abort, Retry, Ignore, Fail?";

// The main window's frame along the bottom row, from `col` to its end.
std::string BottomFrameFrom(int col) {
  std::string frame;
  for (int c = col; c < 80; ++c) frame += c == 0 ? "╚" : c == 79 ? "╝" : "═";
  return frame;
}

struct ReasonCase {
  const char* name;
  // The environment zankit runs in, made in the test's directory.
  std::function<std::vector<std::pair<std::string, std::string>>(const TempDirectory&)> arrange;
  // What the bottom row shows from its first column, the frame after it.
  std::function<std::string(const TempDirectory&)> reason;
  std::chrono::seconds guard = std::chrono::seconds(10);
};

std::vector<std::pair<std::string, std::string>> Printer(const std::string& value) {
  return {{"ZANKIT_PRINTER", value}};
}

const ReasonCase kCases[] = {
    {"LpIsNotInstalled",
     [](const TempDirectory& dir) {
       // The default queue, and a PATH where no lp is found.
       return std::vector<std::pair<std::string, std::string>>{{"ZANKIT_PRINTER", ""},
                                                               {"PATH", dir.path()}};
     },
     [](const TempDirectory&) {
       return std::string(" `lp` is not installed; install cups-client or set ZANKIT_PRINTER ");
     }},
    {"ThePrinterFileIsMissing",
     [](const TempDirectory& dir) { return Printer(dir / "printer.out"); },
     [](const TempDirectory& dir) {
       return " " + dir / "printer.out" + ": No such file or directory ";
     }},
    {"TheCommandExitsWithOne", [](const TempDirectory&) { return Printer("|false"); },
     [](const TempDirectory&) { return std::string(" the command `|false` exited with 1 "); }},
    {"TheCommandIsNotFound", [](const TempDirectory&) { return Printer("|no-such-print-command"); },
     [](const TempDirectory&) {
       return std::string(
           " the command `|no-such-print-command` ...h: 1: no-such-print-command: not found ");
     }},
    // What the command said last on its standard error says why, at the row's end however long
    // the command is.
    {"TheCommandSaysWhyOnItsStandardError",
     [](const TempDirectory&) {
       return Printer("|sh -c 'echo \"lp: Error - No default destination.\" >&2; exit 1'");
     },
     [](const TempDirectory&) {
       return std::string(
           " the command `|sh -c 'echo \"lp: Error ...1: lp: Error - No default destination. ");
     }},
    {"TheQueueSaysWhyOnItsStandardError",
     [](const TempDirectory& dir) {
       // A stand-in lp, as lp answers for a queue that is not there.
       std::FILE* lp = std::fopen((dir / "lp").c_str(), "w");
       std::fputs("#!/bin/sh\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n", lp);
       std::fclose(lp);
       chmod((dir / "lp").c_str(), 0755);
       return std::vector<std::pair<std::string, std::string>>{
           {"ZANKIT_PRINTER", ""}, {"PATH", dir.path() + ":/usr/bin:/bin"}};
     },
     [](const TempDirectory&) {
       return std::string(
           " the command `lp -o raw` exited with 1...: The printer or class does not exist. ");
     }},
    // A line that would set the clipboard, clear the screen and start a CSI, from the command.
    {"AHostileStandardErrorIsShownWithItsControlsWrittenOut",
     [](const TempDirectory&) {
       return std::vector<std::pair<std::string, std::string>>{
           {"ZANKIT_PRINTER", "|echo \"$E\">&2;false"}, {"E", "\x1b]52;c;aGk=\a\x1b[2J\x9b"}};
     },
     [](const TempDirectory&) {
       return std::string(
           " the command `|echo \"$E\">&2;false` exited with 1: \\033]52;c;aGk=\\a\\033[2J\\x9b ");
     }},
    // The command has no terminal: /dev/tty does not open, and the command fails at once, in its
    // own words, instead of waiting, stopped, for a key it may not take.
    {"TheCommandReadsTheTerminal",
     [](const TempDirectory&) { return Printer("|read x </dev/tty"); },
     [](const TempDirectory&) {
       return std::string(
           " the command `|read x </dev/tty` exite...en /dev/tty: No such device or address ");
     }},
    {"TheCommandNeverEnds", [](const TempDirectory&) { return Printer("|exec sleep 1000"); },
     [](const TempDirectory&) { return std::string(" the job timed out after 30 s "); },
     std::chrono::seconds(45)},
    {"ThePathIsATerminal", [](const TempDirectory&) { return Printer("/dev/tty"); },
     [](const TempDirectory&) { return std::string(" /dev/tty is a terminal, not a printer "); }},
    // A name that would set the clipboard, ring the bell, clear the screen and start a CSI.
    {"AHostileNameIsShownWithItsControlsWrittenOut",
     [](const TempDirectory& dir) { return Printer(dir / "\x1b]52;c;aGk=\a\x1b[2J\x9b"); },
     [](const TempDirectory& dir) {
       return " " + dir / "\\033]52;c;aGk=\\a\\033[2J\\x9b" + ": No such file or directory ";
     }},
};

class PrinterReason : public ::testing::TestWithParam<ReasonCase> {};

// From the main menu, the printer tool's first selection, until the question asks.
void SelectAndAwaitTheQuestion(PtyScreen& term, std::chrono::seconds guard) {
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("p");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  term.Type("1");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kQuestion, guard)) << term.Dump();
  EXPECT_EQ(term.Text(kPromptRow - 1, 1, 34), "Not ready error writing device PRN");
}

PtyOptions ZankitIn(const std::vector<std::pair<std::string, std::string>>& env) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC"};
  options.env = env;
  return options;
}

TEST_P(PrinterReason, StandsOnTheBottomRowWhileAskedAndGoesWithTheAnswer) {
  const ReasonCase& c = GetParam();
  TempDirectory dir;
  PtyScreen term(ZankitIn(c.arrange(dir)));
  SelectAndAwaitTheQuestion(term, c.guard);
  if (HasFatalFailure()) return;
  const std::string reason = c.reason(dir);
  const int width = static_cast<int>(reason.size());  // ASCII: a column a byte
  ASSERT_TRUE(term.WaitForRowText(kBottomRow, 0, reason)) << term.Dump();
  if (width < 80) {
    EXPECT_EQ(term.Text(kBottomRow, width, 80 - width), BottomFrameFrom(width)) << term.Dump();
  }
  EXPECT_EQ(term.RawOutput().find("\x1b]52"), std::string::npos)
      << "a control reached the terminal";

  term.Type("i");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kBottomRow, 0, BottomFrameFrom(0))) << term.Dump();
  term.Type("q");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(EachReason, PrinterReason, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReasonCase>& info) {
                           return std::string(info.param.name);
                         });

// A command that writes a megabyte on its standard error before it reads its job, and ends well:
// the job is printed, the menu comes back without a question, and none of it reaches the terminal.
TEST(PrinterReasonLine, ACommandThatSaysMuchAndSucceedsHasPrinted) {
  TempDirectory dir;
  const std::string got = dir / "got";
  PtyScreen term(ZankitIn({{"ZANKIT_PRINTER",
                            "|head -c 1048576 /dev/zero | tr '\\0' '\\033' >&2 && echo 'lp: "
                            "chatter' >&2 && cat > '" +
                                got + "'"}}));
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("p");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  term.Type("1");
  ASSERT_TRUE(term.WaitForRowText(5, 1, std::string(kPrompt) + "1")) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  EXPECT_EQ(testing_support::ReadFile(got), "\x0c");
  EXPECT_EQ(term.RawOutput().find("chatter"), std::string::npos);
  EXPECT_EQ(term.RawOutput().find("\x1b\x1b\x1b"), std::string::npos);
  EXPECT_EQ(term.Dump().find(kQuestion), std::string::npos) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kBottomRow, 0, BottomFrameFrom(0))) << term.Dump();
  term.Type("q");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

// A reason longer than the row keeps its start (what failed) and its end (why), cut in between.
TEST(PrinterReasonLine, LongerThanTheRowIsCutInItsMiddle) {
  TempDirectory dir;
  const std::string path = dir / std::string(100, 'p');
  PtyScreen term(ZankitIn({{"ZANKIT_PRINTER", path}}));
  SelectAndAwaitTheQuestion(term, std::chrono::seconds(10));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(term.WaitForRowText(kBottomRow, 0, " " + dir.path() + "/ppp")) << term.Dump();
  const std::string row = term.Text(kBottomRow, 0, 80);
  EXPECT_NE(row.find("ppp...ppp"), std::string::npos) << row;
  const std::string end = "ppp: No such file or directory ";
  EXPECT_EQ(row.substr(row.size() - end.size()), end) << row;
  // Retried, the fault lasting: asked again with the reason again; Abort takes it away too.
  term.Type("r");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow - 2, 1, std::string(kQuestion) + "r")) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kQuestion)) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kBottomRow, 0, row)) << term.Dump();
  term.Type("a");
  EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
  // The line end below the screen has moved it up a row.
  EXPECT_EQ(term.Text(kBottomRow - 1, 0, 80), BottomFrameFrom(0)) << term.Dump();
}

}  // namespace
