// Where zankit leaves the user's terminal when it ends, however it ends: the shell's next prompt
// must come below the PC screen, never inside its frame, and the screen's cells stay.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <string_view>

#include "tests/support/pty_screen.h"
#include "tests/support/zankit_session.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;

constexpr std::string_view kMainMenuPrompt = "-----ENTER CHOICE --->";

enum class Ending { kLastQuestion, kCtrlC, kTerminate, kTerminateInShell };

struct EndingCase {
  const char* name;
  Ending ending;
  int exitCode;
};

const EndingCase kEndings[] = {
    {"NAtTheLastQuestion", Ending::kLastQuestion, 0},
    {"CtrlCAtTheMainMenu", Ending::kCtrlC, 6},
    {"SigtermAtAKeyWait", Ending::kTerminate, 128 + SIGTERM},
    {"SigtermWhileAShellRuns", Ending::kTerminateInShell, 128 + SIGTERM},
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

PtyOptions Zankit(int rows, int cols) {
  PtyOptions options = testing_support::ZankitWithShell(ZANKIT_BIN);
  options.rows = rows;
  options.cols = cols;
  return options;
}

// Ends the program at the main menu (or in a shell started from it); its exit code.
int End(PtyScreen& term, Ending ending) {
  switch (ending) {
    case Ending::kLastQuestion:
      term.Type("x");  // no tool: straight to the question
      EXPECT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
      term.Type("n");
      break;
    case Ending::kCtrlC:
      term.Type("\x03");
      break;
    case Ending::kTerminateInShell:
      testing_support::StartScreenToolShell(term);
      [[fallthrough]];
    case Ending::kTerminate:
      EXPECT_TRUE(term.Settle()) << term.Dump();
      kill(term.Pid(), SIGTERM);
      break;
  }
  return term.WaitExit();
}

class TerminalAfterTheEnd : public testing::TestWithParam<EndingCase> {};

TEST_P(TerminalAfterTheEnd, ATallerTerminalHasTheCursorOnTheRowBelowTheScreen) {
  PtyScreen term(Zankit(30, 90));
  ASSERT_TRUE(term.WaitForRowText(10, 1, kMainMenuPrompt)) << term.Dump();
  ASSERT_EQ(End(term, GetParam().ending), GetParam().exitCode) << term.Dump();
  EXPECT_EQ(term.CursorRow(), 25) << term.Dump();
  EXPECT_EQ(term.CursorCol(), 0) << term.Dump();
  EXPECT_EQ(term.Text(0, 0, 1), "╔") << term.Dump();
  EXPECT_EQ(term.Text(24, 0, 1), "╚") << term.Dump();
  EXPECT_EQ(term.Text(24, 79, 1), "╝") << term.Dump();
  EXPECT_EQ(term.RowText(25).find_first_not_of(' '), std::string::npos) << term.Dump();
}

TEST_P(TerminalAfterTheEnd, AFilledTerminalScrollsTheScreenUpOneRowForTheNextLine) {
  PtyScreen term(Zankit(25, 80));
  ASSERT_TRUE(term.WaitForRowText(10, 1, kMainMenuPrompt)) << term.Dump();
  ASSERT_EQ(End(term, GetParam().ending), GetParam().exitCode) << term.Dump();
  EXPECT_EQ(term.CursorRow(), 24) << term.Dump();
  EXPECT_EQ(term.CursorCol(), 0) << term.Dump();
  // Every row one up: the top frame row has gone, the bottom one is on row 23.
  EXPECT_EQ(term.Text(0, 0, 1), "║") << term.Dump();
  EXPECT_EQ(term.Text(23, 0, 1), "╚") << term.Dump();
  EXPECT_EQ(term.Text(23, 79, 1), "╝") << term.Dump();
  EXPECT_EQ(term.RowText(24).find_first_not_of(' '), std::string::npos) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalAfterTheEnd, testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

bool Blank(const PtyScreen& term) {
  for (int row = 0; row < term.Rows(); ++row) {
    if (term.RowText(row).find_first_not_of(' ') != std::string::npos) return false;
  }
  return true;
}

// The message asking for a larger terminal is not the PC screen: it goes before the prompt.
TEST(TerminalAfterTheEndOfASizeMessage, IsClearedWithTheCursorAtTheTop) {
  for (const bool byCtrlC : {true, false}) {
    SCOPED_TRACE(byCtrlC ? "Ctrl-C" : "SIGTERM");
    PtyScreen term(Zankit(20, 60));
    ASSERT_TRUE(term.WaitForText("Please enlarge it.")) << term.Dump();
    if (byCtrlC) {
      term.Type("\x03");
    } else {
      kill(term.Pid(), SIGTERM);
    }
    EXPECT_EQ(term.WaitExit(), byCtrlC ? 6 : 128 + SIGTERM) << term.Dump();
    EXPECT_TRUE(Blank(term)) << term.Dump();
    EXPECT_EQ(term.CursorRow(), 0);
    EXPECT_EQ(term.CursorCol(), 0);
  }
}

TEST(TerminalAfterTheEndOfASizeMessage, AnEnlargedTerminalEndsBelowTheScreenAgain) {
  PtyScreen term(Zankit(20, 60));
  ASSERT_TRUE(term.WaitForText("Please enlarge it.")) << term.Dump();
  term.Resize(26, 80);
  ASSERT_TRUE(term.WaitForRowText(10, 1, kMainMenuPrompt)) << term.Dump();
  term.Type("\x03");
  EXPECT_EQ(term.WaitExit(), 6) << term.Dump();
  EXPECT_EQ(term.CursorRow(), 25) << term.Dump();
  EXPECT_EQ(term.Text(24, 0, 1), "╚") << term.Dump();
}

}  // namespace
