/*
 * Ties one fuzz input to the console layer's shared state. Building a FuzzConsole resets that
 * state, queues the input's bytes as keys and installs screen and keyboard; its destructor takes
 * both out again. Between the two, reads go through ReadUntilKeysEnd, while line ends reaching the
 * screen are saved for the target's checks.
 */
#include "tests/fuzz/fuzz_console.h"

#include "platform/console/inout.h"
#include "platform/core/system.h"
#include "platform/files/redirection.h"
#include "platform/video/display.h"
#include "tests/fuzz/fuzz_check.h"

namespace fuzzing {

void LineRecordingScreen::WriteChar(platform::Byte ch) {
  if (ch == platform::kEndOfLine) {
    const platform::Rect r = area();
    // Saved before the base class handles the line end, which may move the cursor or scroll the
    // row away.
    endedLines.push_back({Text(cursorRow(), r.left, cursorCol() - r.left),
                          Text(cursorRow(), cursorCol(), r.right + 1 - cursorCol())});
  }
  PcScreen::WriteChar(ch);
}

std::string LineRecordingScreen::Text(int row, int column, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(cell(row, column + i).ch));
  return text;
}

FuzzConsole::FuzzConsole(std::string_view keyBytes, platform::PcScreen& screen) {
  platform::ResetVideoState();
  platform::ResetConsoleState();
  keys_.Keys(keyBytes);
  platform::InstallScreen(&screen);
  platform::InstallKeyboard(&keyboard_);
}

FuzzConsole::~FuzzConsole() {
  platform::InstallKeyboard(nullptr);
  platform::InstallScreen(nullptr);
}

bool FuzzConsole::ReadUntilKeysEnd(const std::function<void()>& read) {
  try {
    read();
    return true;
  } catch (const platform::ScriptExhausted&) {
    return false;
  } catch (const platform::ProgramExit& exit) {
    // Another exit code stops the run.
    FUZZ_CHECK(exit.code == platform::kExitBreak);
    return false;
  }
}

}  // namespace fuzzing
