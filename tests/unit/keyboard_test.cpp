// The keyboard's wait for the rest of an escape sequence: ESC and a letter that has come by the
// end of the wait are Alt with the letter, however the reads split them; a pause makes Esc.
#include "platform/console/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/headless.h"

namespace {

using platform::CharKey;
using platform::ExtendedKey;
using platform::Keyboard;
using platform::PcKey;

constexpr PcKey kEsc = CharKey(0x1B);
constexpr PcKey kAltN = ExtendedKey(0x31);

class TerminalKeys : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  testing_support::Headless h;  // the screen the keyboard shows before it waits
  int fds_[2] = {-1, -1};
};

TEST_F(TerminalKeys, EscAndALetterTypedApartButWithinTheWaitAreAlt) {
  platform::FdByteSource source(fds_[0]);
  Keyboard keyboard(&source, false);
  Type("\x1b");
  Type("n");  // a read of its own: the keyboard takes one byte a read
  EXPECT_EQ(keyboard.ReadKey(), kAltN);
}

TEST_F(TerminalKeys, NothingAfterEscWithinTheWaitIsTheEscKey) {
  platform::FdByteSource source(fds_[0]);
  Keyboard keyboard(&source, false);
  Type("\x1b");
  EXPECT_EQ(keyboard.ReadKey(), kEsc);
  Type("n");
  EXPECT_EQ(keyboard.ReadKey(), CharKey('n'));
}

TEST(ScriptedKeys, APauseEndsAnEscapeAsTheTerminalsWaitWould) {
  testing_support::Headless h;
  h.keys.Keys("\x1b").Pause().Keys("n\x1bn");
  EXPECT_EQ(platform::TheKeyboard().ReadKey(), kEsc);
  EXPECT_EQ(platform::TheKeyboard().ReadKey(), CharKey('n'));
  EXPECT_EQ(platform::TheKeyboard().ReadKey(), kAltN);
}

}  // namespace
