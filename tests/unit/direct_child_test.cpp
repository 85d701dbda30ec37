// A child program run on the user's terminal itself, as cymbrel runs its shell.
#include "platform/exec/direct_child.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/exec/loader.h"
#include "platform/video/display.h"
#include "platform/video/stream_display.h"
#include "platform/video/tty.h"
#include "tests/support/memory_file.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

namespace {

using platform::Word;
using testing_support::IgnoringSigpipe;
using testing_support::MemoryFile;
using testing_support::ReadWholeFile;
using testing_support::TempDirectory;

// Standard output of this process captured for one child run.
class CapturedStdout {
 public:
  CapturedStdout() : saved_(dup(STDOUT_FILENO)) {
    // Text still buffered in stdio has to leave through the old descriptor; flushed after the
    // dup2, it would land in the captured file.
    fflush(stdout);
    dup2(file.fd(), STDOUT_FILENO);
  }
  ~CapturedStdout() { Restore(); }
  // A test may restore early and the destructor calls this again; saved_ turns to -1 the first
  // time, so the second call does nothing.
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  MemoryFile file;

 private:
  int saved_;
};

class DirectChildTest : public ::testing::Test {
 protected:
  DirectChildTest() : display_(out_.fd(), -1) { platform::InstallDisplay(&display_); }
  // Uninstalled here because display_ is destroyed right after this body, and the program-wide
  // pointer must not outlive it.
  ~DirectChildTest() override { platform::InstallDisplay(nullptr); }

  Word Shell(const std::string& command, platform::TtySession* keys = nullptr) {
    platform::DirectChild child(keys, -1);
    return child.Run({"/bin/sh", "-c", command});
  }

  // Declared before display_, whose constructor takes this file's descriptor; members are built in
  // declaration order.
  MemoryFile out_;
  platform::StreamDisplay display_;
};

TEST_F(DirectChildTest, StatusOfAChildThatRan) {
  IgnoringSigpipe ignoring;  // as in cymbrel: the child must not inherit that
  struct Case {
    std::string command;
    Word status;
  };
  // A status is 0x8000 plus the exit code, or plus 128 and the signal number for a child that a
  // signal ended: SIGINT is 2, so 0x8082.
  const Case cases[] = {
      {"exit 0", 0x8000},
      {"exit 3", 0x8003},
      {"kill -INT $$", 0x8000 + 128 + SIGINT},  // the interrupt key works in the child
      {"kill -PIPE $$", 0x8000 + 128 + SIGPIPE},
  };
  for (const Case& c : cases) EXPECT_EQ(Shell(c.command), c.status) << c.command;
}

TEST_F(DirectChildTest, AProgramThatCannotStartReportsTheDosError) {
  TempDirectory dir;
  const std::string notExecutable = dir.File("plain", "");
  // Run gets the program directly, not through Shell: there /bin/sh would start well and turn the
  // failure into an exit code of its own.
  platform::DirectChild child(nullptr, -1);
  EXPECT_EQ(child.Run({dir.Path("missing")}), platform::kDosFileNotFound);
  EXPECT_EQ(child.Run({notExecutable}), platform::kDosAccessDenied);
}

int interruptsSeen = 0;
void CountInterrupt(int) {
  ++interruptsSeen;
}

TEST_F(DirectChildTest, TheProgramIgnoresTheInterruptWhileItWaitsAndGetsItsHandlerBack) {
  struct sigaction counting {};
  counting.sa_handler = CountInterrupt;
  sigemptyset(&counting.sa_mask);
  struct sigaction saved {};
  sigaction(SIGINT, &counting, &saved);
  interruptsSeen = 0;
  // The terminal sends the interrupt to the whole foreground group: the program gets one too.
  EXPECT_EQ(Shell("kill -INT $PPID; kill -QUIT $PPID; exit 5"), 0x8005);
  // $PPID is this test process, as the shell is its direct child. A count of zero shows that the
  // interrupt was ignored, and SIGQUIT's default action would have ended the whole test run.
  EXPECT_EQ(interruptsSeen, 0);
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &CountInterrupt);
  raise(SIGINT);
  EXPECT_EQ(interruptsSeen, 1);
  sigaction(SIGINT, &saved, nullptr);
}

TEST_F(DirectChildTest, WhatTheProgramWroteStandsBeforeWhatTheChildWrites) {
  CapturedStdout captured;
  {
    platform::StreamDisplay display(STDOUT_FILENO, -1);
    platform::InstallDisplay(&display);
    for (char ch : std::string("before ")) platform::VideoWriteChar(ch);
    Shell("printf after");
    // The fixture's display goes back in before the local one leaves its scope.
    platform::InstallDisplay(&display_);
  }
  // Restored before the check, so that a failure message reaches the real output and not the
  // captured file.
  captured.Restore();
  EXPECT_EQ(captured.file.Contents(), "before after");
}

TEST_F(DirectChildTest, TheChildGetsTheTerminalModesOfBeforeTheProgramAndRawModeComesBack) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string slaveName = ttyname(slave);
  TempDirectory dir;
  const std::string seen = dir.Path("stty");
  {
    platform::TtySession tty(slave);
    tty.EnterRaw();
    EXPECT_EQ(Shell("stty -a <" + slaveName + " >" + seen, &tty), 0x8000);
    EXPECT_TRUE(tty.raw());
    termios modes;
    tcgetattr(slave, &modes);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
  }
  close(slave);
  close(master);
  const std::string settings = ReadWholeFile(seen);
  // stty prints a mode that is off with a minus sign, as in "-icanon", so the leading blank is
  // what tells on from off. The blank after "echo" keeps "echoe" and "echok" from matching.
  EXPECT_NE(settings.find(" icanon"), std::string::npos) << settings;
  EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
}

}  // namespace
