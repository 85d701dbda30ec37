// What a command shell's child writes that libvterm 0.1.4 cannot take: a NUL after an ESC in a
// device control string or an OSC (read past the input) and a status request it does not know
// (a crash). zankit drops such strings before they reach libvterm, so it lives on, the text after
// them shows, and nothing is answered to the child.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_screen.h"
#include "tests/support/zankit_session.h"

namespace {

using testing_support::PtyScreen;

TEST(ChildOutput, ControlStringsLibvtermCannotTakeAreDroppedAndTheTextAfterThemShows) {
  PtyScreen term(testing_support::ZankitWithShell(ZANKIT_BIN));
  testing_support::StartScreenToolShell(term);
  if (HasFatalFailure()) return;
  // ESC P ESC NUL \, ESC P $ q z z ESC \, ESC ] 0 ; ESC NUL \, each cut over two writes too.
  term.Type(
      "printf '\\033P\\033\\000\\\\\\033P$qzz\\033\\\\\\033]0;\\033\\000\\\\A'; "
      "printf '\\033P$'; printf 'qzz\\033'; printf '\\\\B\\033P\\033'; printf '\\000\\\\C'\r");
  ASSERT_TRUE(term.WaitForText("ABCsh> ")) << term.Dump();
  ASSERT_TRUE(term.Settle());
  // Nothing answered the requests: the shell's new line holds no input.
  const int row = term.CursorRow();
  EXPECT_EQ(term.Text(row, 1, 10), "ABCsh>    ") << term.Dump();
  EXPECT_EQ(term.CursorCol(), 8) << term.Dump();

  term.Type("exit\r");
  ASSERT_TRUE(term.WaitForText("Try CYMBREL again (y/n)? -->")) << term.Dump();
  term.Type("\x03");
  EXPECT_EQ(term.WaitExit(), 6);
}

}  // namespace
