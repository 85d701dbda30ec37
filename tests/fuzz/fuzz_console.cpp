#include "tests/fuzz/fuzz_console.h"

#include <signal.h>

#include <cstddef>
#include <span>
#include <vector>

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

// The programs' handler of the ending signals takes every signal that ends a process, SIGALRM,
// libFuzzer's timer for -timeout, among them, and libFuzzer leaves a handler it finds in place: the
// target ended with "Alarm clock" within seconds of opening its first output file. So the handler
// counts as installed from the start, and the signals get back what they had (the sanitizers'
// handlers, or none, for libFuzzer's own).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::span<const int> signals = platform::EndingSignals();
  std::vector<struct sigaction> before(signals.size());
  for (std::size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], nullptr, &before[i]);
  platform::SetEmergencyProcedure(platform::EmergencyStage::kOutputFiles, nullptr);
  for (std::size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], &before[i], nullptr);
  return 0;
}
