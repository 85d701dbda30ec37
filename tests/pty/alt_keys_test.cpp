// Alt with a letter at zankit's menus, as terminals send it (ESC and the letter at once): a PC
// gives 0 and the key's scan code, two keys that answer nothing; a lone Esc stays Esc.
#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/pty_screen.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;

constexpr std::string_view kMainMenuPrompt = "-----ENTER CHOICE --->";
constexpr std::string_view kRepeatQuestion = "try ZANDORA-KIT again? (y/n) -->";

PtyOptions Zankit() {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"ZANKIT_PRINTER"};
  options.env = {{"COMSPEC", ""}};
  return options;
}

// Alt-N is 0, which runs no tool, then 31H, which is no n at the question: the program goes on.
TEST(AltKeysOnTerminal, AltNAtTheMainMenuDoesNotEndTheProgram) {
  PtyScreen term(Zankit());
  ASSERT_TRUE(term.WaitForRowText(10, 1, kMainMenuPrompt)) << term.Dump();
  term.Type("\x1bn");
  ASSERT_TRUE(term.WaitForKeysRead()) << term.Dump();
  ASSERT_TRUE(term.Settle()) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(10, 1, kMainMenuPrompt)) << term.Dump();
  term.Type("x");
  ASSERT_TRUE(term.WaitForRowText(1, 1, kRepeatQuestion)) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

// Nothing follows the Esc within the decoder's wait: it is the Esc key, and the n typed once its
// question shows ends the program.
TEST(AltKeysOnTerminal, ALoneEscStaysEsc) {
  PtyScreen term(Zankit());
  ASSERT_TRUE(term.WaitForRowText(10, 1, kMainMenuPrompt)) << term.Dump();
  term.Type("\x1b");
  ASSERT_TRUE(term.WaitForRowText(1, 1, kRepeatQuestion)) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

}  // namespace
