// The command shells the programs run, against the program's own life: a shell that stops itself
// is continued, so the user keeps control.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/pty_screen.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;

struct ShellOf {
  const char* name;
  PtyOptions options;
  // The keys from the program's first key wait to its command shell.
  const char* toShell;
  // The questions after the shell, each answered with n, that end the program.
  std::vector<std::string> questionsToTheEnd;
};

PtyOptions ProgramWithShell(const char* program) {
  PtyOptions options;
  options.argv = {program};
  options.env = {{"COMSPEC", "/bin/sh"}, {"SHELL", "/bin/sh"}, {"PS1", "sh> "}};
  options.unsetEnv = {"ENV", "ZANKIT_PRINTER"};
  return options;
}

const ShellOf kShells[] = {
    {"Zankit",
     ProgramWithShell(ZANKIT_BIN),
     "cd",
     {"Try CYMBREL again (y/n)? -->", "try ZANDORA-KIT again? (y/n) -->"}},
    {"Cymbrel", ProgramWithShell(CYMBREL_BIN), "d", {"Try again (y/n)? -->"}},
};

void PrintTo(const ShellOf& shell, std::ostream* out) {
  *out << shell.name;
}

void LeaveAfterTheShell(PtyScreen& term, const ShellOf& shell) {
  for (const std::string& question : shell.questionsToTheEnd) {
    ASSERT_TRUE(term.WaitForText(question)) << term.Dump();
    term.Type("n");
  }
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

class ShellThatStopsItself : public ::testing::TestWithParam<ShellOf> {};

// No job control reaches the shell: stopped, it would wait for ever, and the program with it.
TEST_P(ShellThatStopsItself, IsContinuedAndStillTakesKeys) {
  PtyScreen term(GetParam().options);
  ASSERT_TRUE(term.WaitForText("--->")) << term.Dump();
  term.Type(GetParam().toShell);
  ASSERT_TRUE(term.WaitForText("sh> ")) << term.Dump();
  term.Type("kill -STOP $$\r");
  term.Type("echo still-$((6 * 7))\r");
  ASSERT_TRUE(term.WaitForText("still-42")) << term.Dump();
  term.Type("exit\r");
  LeaveAfterTheShell(term, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellThatStopsItself, ::testing::ValuesIn(kShells),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
