// The command shells the programs run, and what they start, against the program's own life: a
// shell that stops itself is continued, so the user keeps control; and nothing started from
// zankit's command shell outlives zankit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <ostream>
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
using testing_support::TempDirectory;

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

// A job of zankit's command shell that neither a hang-up nor SIGTERM ends, left in the background.
enum class ZankitEnd { kSigterm, kShellExitsThenN };

class JobOfTheCommandShell : public ::testing::TestWithParam<ZankitEnd> {};

TEST_P(JobOfTheCommandShell, DoesNotOutliveZankit) {
  TempDirectory dir;
  PtyScreen term(ProgramWithShell(ZANKIT_BIN));
  ASSERT_TRUE(term.WaitForText("--->")) << term.Dump();
  term.Type("cd");
  ASSERT_TRUE(term.WaitForText("sh> ")) << term.Dump();
  term.Type("sh -c 'trap \"\" HUP TERM; echo $$ > " + dir.Path("pid") + "; exec sleep 1236' &\r");
  pid_t job = 0;
  ASSERT_TRUE(term.WaitUntil([&] { return (job = PidWrittenTo(dir.Path("pid"))) > 0; }))
      << term.Dump();
  if (GetParam() == ZankitEnd::kSigterm) {
    ASSERT_EQ(kill(term.Pid(), SIGTERM), 0);
    EXPECT_EQ(term.WaitExit(), 128 + SIGTERM) << term.Dump();
  } else {
    term.Type("exit\r");
    LeaveAfterTheShell(term, kShells[0]);
  }
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessEnded(job); })) << "job " << job;
  if (!ProcessEnded(job)) kill(job, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Ends, JobOfTheCommandShell,
                         ::testing::Values(ZankitEnd::kSigterm, ZankitEnd::kShellExitsThenN),
                         [](const auto& info) {
                           return info.param == ZankitEnd::kSigterm ? "Sigterm" : "ShellExitsThenN";
                         });

}  // namespace
