// The real programs stopped (SIGTSTP, as Ctrl-Z or `kill -TSTP` sends it) and continued by a
// job-control shell, twice: at each stop the terminal has its line editing, line wrapping and
// cursor back; at each continue the program takes the terminal again in raw mode, so that one key
// acts without Enter, and zankit draws its screen again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <ostream>
#include <string>
#include <string_view>

#include "tests/support/process_wait.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::PidWrittenTo;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::TempDirectory;

std::string Stopped(int stop) {
  return "job_shell: stopped " + std::to_string(stop);
}

struct StoppedProgram {
  const char* name;
  const char* path;
  // Shown while the program waits for a menu key, and again once it has taken the terminal back.
  const char* menuText;
  // The answer to the question a key that runs nothing brings up ends the program with 0.
  const char* repeatQuestion;
};

const StoppedProgram kPrograms[] = {
    {"Zankit", ZANKIT_BIN, "-----ENTER CHOICE --->", "try ZANDORA-KIT again? (y/n) -->"},
    {"Cymbrel", CYMBREL_BIN, "--->", "Try again (y/n)? -->"},
};

// Line wrapping was turned on after it was last turned off.
bool AutowrapOn(const std::string& raw) {
  const std::size_t off = raw.rfind("\x1b[?7l");
  const std::size_t on = raw.rfind("\x1b[?7h");
  return off == std::string::npos || (on != std::string::npos && on > off);
}

void PrintTo(const StoppedProgram& program, std::ostream* out) {
  *out << program.name;
}

class StoppedAndContinued : public ::testing::TestWithParam<StoppedProgram> {};

TEST_P(StoppedAndContinued, EveryStopGivesTheTerminalBackAndEveryContinueTakesItAgain) {
  const StoppedProgram& program = GetParam();
  TempDirectory dir;
  PtyOptions options;
  options.argv = {JOB_SHELL_BIN, dir.Path("pid"), program.path};
  options.unsetEnv = {"ZANKIT_PRINTER"};
  PtyScreen term(options);
  pid_t job = 0;
  ASSERT_TRUE(term.WaitUntil([&] { return (job = PidWrittenTo(dir.Path("pid"))) > 0; }));
  ASSERT_TRUE(term.WaitForText(program.menuText)) << term.Dump();

  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    term.DiscardRawOutput();
    ASSERT_EQ(kill(job, SIGTSTP), 0);
    ASSERT_TRUE(term.WaitForText(Stopped(stop))) << term.Dump();
    EXPECT_TRUE(term.LineEditingOn());
    EXPECT_TRUE(term.CursorVisible()) << term.Dump();
    EXPECT_TRUE(AutowrapOn(term.RawOutput()));

    term.Type("fg\r");
    // zankit clears the terminal and draws its screen again; cymbrel's text stays as it was.
    if (program.path == std::string_view(ZANKIT_BIN)) {
      ASSERT_TRUE(term.WaitUntil([&] {
        return !term.WaitForText(Stopped(stop), std::chrono::milliseconds(0)) &&
               term.WaitForText(program.menuText, std::chrono::milliseconds(0));
      })) << term.Dump();
    }
    EXPECT_TRUE(term.WaitUntil([&] { return !term.LineEditingOn(); })) << term.Dump();
  }

  // Raw mode: the key acts alone, without Enter.
  term.Type("x");
  ASSERT_TRUE(term.WaitForText(program.repeatQuestion)) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
  EXPECT_TRUE(term.LineEditingOn());
  EXPECT_TRUE(term.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Programs, StoppedAndContinued, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
