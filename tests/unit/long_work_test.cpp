// The note a long reading shows: bytes read and, for a known size, the whole percents done.
#include "platform/console/long_work.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/console/inout.h"
#include "platform/console/keyboard.h"
#include "platform/core/system.h"

namespace {

TEST(ProgressText, BytesReadAndTheShareOfAKnownSize) {
  struct Case {
    std::uint64_t done;
    std::uint64_t total;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, " 0 bytes read "},
      {123456, 0, " 123456 bytes read "},  // a pipe: the size is unknown
      {0, 200, " 0 bytes read, 0% "},
      {199, 200, " 199 bytes read, 99% "},  // rounded down: 100% only at the end
      {200, 200, " 200 bytes read, 100% "},
      {5'368'709'120, 5'368'709'120 * 2, " 5368709120 bytes read, 50% "},
      {UINT64_MAX / 2, UINT64_MAX, " 9223372036854775807 bytes read, 49% "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ProgressText(c.done, c.total), c.text) << c.done << " of " << c.total;
  }
}

// Each program started in the same process (as the tests start them) sees a Ctrl-C typed during
// its long work at the first check, however soon after the last program's check it comes.
TEST(EndOnTypedBreak, AProgramStartedAfreshLooksAtTheKeyboardAtOnce) {
  for (int program = 0; program < 3; ++program) {
    SCOPED_TRACE(program);
    platform::ResetConsoleState();
    platform::ScriptedByteSource typed;
    typed.Keys("\x03");
    platform::Keyboard keyboard(&typed, false);
    platform::InstallKeyboard(&keyboard);
    EXPECT_EQ(platform::RunProgram([] { platform::EndOnTypedBreak(); }), platform::kExitBreak);
    platform::InstallKeyboard(nullptr);
  }
}

}  // namespace
