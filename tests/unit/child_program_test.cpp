// ExecuteProgram and the environment, with real child programs on zankit's pseudo-terminal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/console/inout.h"
#include "platform/exec/loader.h"
#include "platform/exec/pty_child.h"
#include "platform/video/display.h"
#include "platform/windows/windows.h"
#include "tests/support/headless.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

namespace {

using platform::ExecuteProgram;
using platform::Word;
using testing_support::Headless;
using testing_support::ScopedEnvironment;
using testing_support::TempDirectory;

// Runs a program as the program would, in a headless twin whose screen shows some text.
Word Execute(Headless& h, const std::string& program, const std::string& arguments = "") {
  Word status = 0xFFFF;
  platform::Window window;
  h.Run([&] {
    platform::TextAttribute = 0x1E;
    platform::OpenFramedWindow(window, 0, 0, 24, 79, true, "ZANDORA-KIT version 1.2");
    platform::WriteString("before the child");
    ExecuteProgram(program, arguments, status);
  });
  return status;
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

TEST(Environment, ExactNameCutToTheBuffer) {
  ScopedEnvironment env;
  env.Set("ZANKIT_TEST_VALUE", "abcdefghij").Unset("zankit_test_value");
  EXPECT_EQ(platform::GetEnvironmentString("ZANKIT_TEST_VALUE", 26), "abcdefghij");
  EXPECT_EQ(platform::GetEnvironmentString("ZANKIT_TEST_VALUE", 4), "abcd");
  EXPECT_EQ(platform::GetEnvironmentString("zankit_test_value", 26), "");
  EXPECT_EQ(platform::GetEnvironmentString("ZANKIT_TEST", 26), "");
}

TEST(Environment, DosCommandInterpreterIsTheHostShell) {
  ScopedEnvironment env;
  env.Set("SHELL", "/bin/bash");
  EXPECT_EQ(platform::HostProgramFor("c:\\command.com"), "/bin/bash");
  EXPECT_EQ(platform::HostProgramFor("C:\\COMMAND.COM"), "/bin/bash");
  EXPECT_EQ(platform::HostProgramFor("/bin/sh"), "/bin/sh");
  EXPECT_EQ(platform::HostProgramFor("d:\\command.com"), "d:\\command.com");
  env.Set("SHELL", "");
  EXPECT_EQ(platform::HostProgramFor("c:\\Command.Com"), "/bin/sh");
  env.Unset("SHELL");
  EXPECT_EQ(platform::HostProgramFor("c:\\command.com"), "/bin/sh");
}

// As on DOS, COMSPEC is always there: a host that set none gets the one that runs its shell.
TEST(Environment, StartsWithComspecUnlessTheHostSetOne) {
  struct Case {
    const char* what;
    std::optional<std::string> host;
    std::string seen;
  };
  const Case cases[] = {
      {"unset", std::nullopt, "C:\\COMMAND.COM"},
      {"empty", "", ""},
      {"a path", "/bin/bash", "/bin/bash"},
      {"longer than the buffer", "/usr/local/bin/a-very-long-shell-name",
       "/usr/local/bin/a-very-long-shell-name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnvironment env;
    env.Set("SHELL", "/bin/zsh");
    if (c.host) {
      env.Set("COMSPEC", *c.host);
    } else {
      env.Unset("COMSPEC");
    }
    platform::StartDosEnvironment();
    const char* comspec = std::getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr);
    EXPECT_EQ(std::string(comspec), c.seen);
    EXPECT_EQ(platform::GetEnvironmentString("COMSPEC", 26), c.seen.substr(0, 26));
  }
  {
    ScopedEnvironment env;
    env.Unset("COMSPEC").Set("SHELL", "/bin/zsh");
    platform::StartDosEnvironment();
    EXPECT_EQ(platform::HostProgramFor(platform::GetEnvironmentString("COMSPEC", 26)), "/bin/zsh");
  }
}

TEST(ExecuteProgram, AProgramThatCannotStartChangesNothing) {
  TempDirectory dir;
  const std::string plain = dir.File("plain", "text\n");
  // Executable, but neither a binary nor a script with #!: refused by the exec itself.
  const std::string noFormat = dir.File("noformat", "\x01\x02\x03\x04", 0755);
  struct Case {
    std::string program;
    Word status;
  };
  const Case cases[] = {
      {"", platform::kDosFileNotFound},
      {dir / "missing", platform::kDosFileNotFound},
      {dir / "nodir/missing", platform::kDosPathNotFound},
      {plain + "/below", platform::kDosPathNotFound},
      {dir.path(), platform::kDosAccessDenied},
      {plain, platform::kDosAccessDenied},
      {noFormat, 11},
  };
  Headless reference;
  Execute(reference, "");
  for (const Case& c : cases) {
    Headless h;
    EXPECT_EQ(Execute(h, c.program), c.status) << c.program;
    EXPECT_TRUE(h.screen.cells() == reference.screen.cells()) << c.program << "\n" << h.Dump();
    EXPECT_EQ(h.screen.cursorRow(), 1);
    EXPECT_EQ(h.screen.cursorCol(), 17);
  }
}

TEST(ExecuteProgram, StatusOfAProgramThatRanAndItsArguments) {
  TempDirectory dir;
  const std::string countArgs = dir.File("count", "#!/bin/sh\nexit $#\n", 0755);
  struct Case {
    std::string program;
    std::string arguments;
    Word status;
  };
  const Case cases[] = {
      {"/bin/true", "", 0x8000},
      {"/bin/false", "", 0x8001},
      {countArgs, "", 0x8000},
      {countArgs, " one  two\tthree ", 0x8003},
  };
  for (const Case& c : cases) {
    Headless h;
    EXPECT_EQ(Execute(h, c.program, c.arguments), c.status) << c.program << c.arguments;
  }
}

TEST(ExecuteProgram, TheChildWritesAtTheCursorAndTheProgramGoesOnAtTheChildsCursor) {
  Headless h;
  EXPECT_EQ(Execute(h, "/bin/echo", "hi"), 0x8000);
  EXPECT_EQ(h.Text(1, 1, 20), "before the childhi  ");
  // echo's own attribute is the terminal's default; the program's cells keep theirs.
  EXPECT_EQ(h.Attr(1, 17), 0x07);
  EXPECT_EQ(h.Attr(1, 1), 0x1E);
  EXPECT_EQ(h.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  // echo's line end left its cursor on the frame's column: it comes into the window on its row.
  EXPECT_EQ(h.screen.cursorRow(), 2);
  EXPECT_EQ(h.screen.cursorCol(), 1);
}

TEST(ExecuteProgram, ACursorLeftOutsideTheWindowComesInsideAndTheFrameBack) {
  TempDirectory dir;
  struct Case {
    std::string moveTo;  // where the child leaves its cursor, as its terminal counts (from 1)
    int row;
    int col;
    bool scrolled;  // the window's inside moved up one row
  } cases[] = {
      {"10;20", 9, 19, false},  // inside: the program goes on there
      {"24;79", 23, 78, false},
      {"25;1", 23, 1, true},  // the bottom frame row: a line end on the last inside row
      {"25;40", 23, 1, true},
      {"13;1", 12, 1, false},   // the left frame column: the window's first column
      {"13;80", 13, 1, false},  // the right one: past the end of the line
      {"24;80", 23, 1, true},
      {"1;5", 1, 1, false},  // the top frame row: the first inside row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moveTo);
    // Writes over the frame's corners and a mark on the last inside row, then moves its cursor.
    const std::string child = dir.File("child",
                                       "#!/bin/sh\n"
                                       "printf '\\033[1;1H#\\033[25;80H#\\033[24;30Hmark"
                                       "\\033[" +
                                           c.moveTo + "H'\n",
                                       0755);
    Headless h;
    EXPECT_EQ(Execute(h, child), 0x8000);
    EXPECT_EQ(h.screen.cursorRow(), c.row) << h.Dump();
    EXPECT_EQ(h.screen.cursorCol(), c.col) << h.Dump();
    EXPECT_EQ(h.Char(0, 0), 0xC9);
    EXPECT_EQ(h.Char(24, 79), 0xBC);
    EXPECT_EQ(h.Text(c.scrolled ? 22 : 23, 29, 4), "mark") << h.Dump();
  }
}

TEST(ExecuteProgram, TheChildsCursorQueriesAreAnswered) {
  TempDirectory dir;
  // Asks where its cursor is, in raw mode, and shows the answer with ESC as E.
  const std::string ask = dir.File("ask",
                                   "#!/bin/sh\n"
                                   "stty raw -echo\n"
                                   "printf '\\033[5;10H\\033[6n'\n"
                                   "reply=$(dd bs=1 count=7 2>/dev/null)\n"
                                   "stty sane\n"
                                   "printf '\\033[20;2H'\n"
                                   "printf 'got:%s' \"$reply\" | tr '\\033' E\n",
                                   0755);
  Headless h;
  EXPECT_EQ(Execute(h, ask), 0x8000);
  EXPECT_EQ(h.Text(19, 1, 12), "got:E[5;10R ") << h.Dump();
}

TEST(ExecuteProgram, AJobTheChildLeavesRunningDoesNotKeepTheProgramWaiting) {
  TempDirectory dir;
  const std::string leaves = dir.File("leaves", "#!/bin/sh\nsleep 1000 &\necho started\n", 0755);
  Headless h;
  EXPECT_EQ(Execute(h, leaves), 0x8000);
  EXPECT_EQ(h.Text(1, 17, 7), "started") << h.Dump();
}

TEST(ExecuteProgram, CtrlCReachesTheChildAndNotTheProgram) {
  Headless h;
  h.keys.Keys("\x03").Hold();
  EXPECT_EQ(Execute(h, "/bin/cat"), 0x8000 + 128 + SIGINT);
}

TEST(ExecuteProgram, ManyChildrenLeaveNoDescriptorOrProcessBehind) {
  Headless h;
  const int before = OpenDescriptors();
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Execute(h, "/bin/true"), 0x8000);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // nothing left to reap
}

// Key input that ends, or fails, at the first look.
class BrokenKeys : public platform::ByteSource {
 public:
  explicit BrokenKeys(bool throws) : throws_(throws) {}
  Result Read(platform::Byte*, std::size_t, int, int) override {
    if (throws_) throw std::runtime_error("keyboard failed");
    Result result;
    result.ended = true;
    return result;
  }

 private:
  bool throws_;
};

TEST(ExecuteProgram, AChildWhoseKeysAreGoneIsHungUpAndReapedOnEveryPath) {
  platform::PcScreen screen;
  const int before = OpenDescriptors();
  {
    BrokenKeys ended(false);
    platform::PtyChildConsole console(screen, ended);
    // cat would read for ever: it ended because its terminal was hung up (by SIGHUP, or at the
    // end of its input if it saw that first).
    const Word status = console.Run({"/bin/cat"});
    EXPECT_TRUE(status == 0x8000 + 128 + SIGHUP || status == 0x8000) << std::hex << status;
  }
  {
    BrokenKeys failing(true);
    platform::PtyChildConsole console(screen, failing);
    EXPECT_THROW(console.Run({"/bin/cat"}), std::runtime_error);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
