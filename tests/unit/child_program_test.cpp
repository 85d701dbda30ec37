// ExecuteProgram and the environment, with real child programs on zankit's pseudo-terminal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
  // echo's line end went to the first column of its terminal: the window's first column.
  EXPECT_EQ(h.screen.cursorRow(), 2);
  EXPECT_EQ(h.screen.cursorCol(), 1);
}

// Each is a child's whole output: it cannot reach the full-screen window's frame.
TEST(ExecuteProgram, TheChildsTerminalIsTheInsideOfTheFrame) {
  TempDirectory dir;
  struct Case {
    const char* what;
    std::string output;  // printf's format
    int row;             // where the program's cursor is afterwards
    int col;
    std::vector<std::pair<int, int>> marks;  // cells that show '#'
  } cases[] = {
      {"its corners, counted from 1",
       "\\033[1;1H#\\033[23;78H#\\033[12;40H",
       12,
       40,
       {{1, 1}, {23, 78}}},
      {"a move past the last row or column",
       "\\033[999;999H#\\033[30;1H#\\033[5;200H#\\033[5;200H",
       5,
       78,
       {{23, 78}, {23, 1}, {5, 78}}},
      {"a clear and home", "xyz\\033[2J\\033[H#", 1, 2, {{1, 1}}},
      {"the bottom line's line end scrolls the inside alone", "\\033[23;1H#\\n", 23, 1, {{22, 1}}},
      {"a wrap at its last column", "\\033[10;78H##", 11, 2, {{10, 78}, {11, 1}}},
      // The program's text never lands on the child's last character: a cursor waiting to wrap
      // goes on to the next line, scrolling at the bottom; one moved to the last column stays.
      {"a line ending in the last column", "\\033[5;77H##", 6, 1, {{5, 77}, {5, 78}}},
      {"the last cell written", "\\033[23;78H#", 23, 1, {{22, 78}}},
      {"a move to the last column", "\\033[7;78H", 7, 78, {}},
      {"scrolling down from its top", "\\033[1;5H#\\033M\\033M", 1, 6, {{3, 5}}},
  };
  Headless reference;  // the window and its text, no child
  Execute(reference, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string child = dir.File("child", "#!/bin/sh\nprintf '" + c.output + "'\n", 0755);
    Headless h;
    EXPECT_EQ(Execute(h, child), 0x8000);
    EXPECT_EQ(h.screen.cursorRow(), c.row) << h.Dump();
    EXPECT_EQ(h.screen.cursorCol(), c.col) << h.Dump();
    for (const auto& [row, col] : c.marks) EXPECT_EQ(h.Char(row, col), '#') << row << "," << col;
    // The frame, title included, as the window drew it.
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        if (row > 0 && row < 24 && col > 0 && col < 79) continue;
        ASSERT_TRUE(h.screen.cell(row, col) == reference.screen.cell(row, col))
            << row << "," << col << "\n"
            << h.Dump();
      }
    }
  }
}

TEST(ExecuteProgram, TheChildIsToldItsTerminalsSize) {
  TempDirectory dir;
  ScopedEnvironment env;
  env.Set("LINES", "25").Set("COLUMNS", "80");
  const std::string child = dir.File(
      "child", "#!/bin/sh\nprintf '\\033[3;1H'; stty size; echo \"$LINES $COLUMNS\"\n", 0755);
  Headless h;
  EXPECT_EQ(Execute(h, child), 0x8000);
  EXPECT_EQ(h.Text(3, 1, 6), "23 78 ") << h.Dump();
  EXPECT_EQ(h.Text(4, 1, 6), "23 78 ") << h.Dump();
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
  // Both counted in the child's own terminal, which starts one row and column in.
  EXPECT_EQ(h.Text(20, 2, 12), "got:E[5;10R ") << h.Dump();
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
    platform::PtyChildConsole console(screen, ended, platform::kFullScreen);
    // cat would read for ever: it ended because its terminal was hung up (by SIGHUP, or at the
    // end of its input if it saw that first).
    const Word status = console.Run({"/bin/cat"});
    EXPECT_TRUE(status == 0x8000 + 128 + SIGHUP || status == 0x8000) << std::hex << status;
  }
  {
    BrokenKeys failing(true);
    platform::PtyChildConsole console(screen, failing, platform::kFullScreen);
    EXPECT_THROW(console.Run({"/bin/cat"}), std::runtime_error);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
