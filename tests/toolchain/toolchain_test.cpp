// Each generated program, for plain texts, built and run with a real compiler or interpreter from
// Debian's packages (scripts/install-toolchains.sh installs them): it must print the text. A
// toolchain that is not installed, or cannot run here, is reported as skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/conversion_run.h"

extern char** environ;

namespace {

using testing_support::ConversionRun;
using testing_support::ReadWholeFile;
using testing_support::WriteFile;

// Plain texts: nothing a language would read as other than characters to print.
const std::vector<std::string> kPlainText = {
    "Hello, world!",
    "Plain text, converted line by line.",
    "",
    "0123456789 ABC xyz",
};

std::string Joined(const std::vector<std::string>& lines, std::string_view lineEnd) {
  std::string text;
  for (const auto& line : lines) text += line + std::string(lineEnd);
  return text;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

struct Result {
  bool timedOut = false;
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// Runs the command in the working directory with a hard time limit (a hang guard): the whole
// process group is killed when it passes.
Result RunCommand(const std::vector<std::string>& argv,
                  const std::vector<std::pair<std::string, std::string>>& setEnv = {},
                  const std::vector<std::string>& unsetEnv = {},
                  std::chrono::seconds limit = std::chrono::seconds(120)) {
  const std::string log = "command-output.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    for (const auto& name : unsetEnv) unsetenv(name.c_str());
    for (const auto& [name, value] : setEnv) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  Result result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid, SIGKILL);  // whatever the command left behind
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.output = ReadWholeFile(log);
  return result;
}

#define REQUIRE_PROGRAM(name) \
  if (!OnPath(name)) GTEST_SKIP() << name << " is not installed (scripts/install-toolchains.sh)"

TEST(Toolchain, CBuildsWithGccAndPrintsTheText) {
  REQUIRE_PROGRAM("gcc");
  std::vector<std::string> lines = kPlainText;
  lines.push_back(std::string(1000, 'x') + " a line longer than any buffer");
  ConversionRun run(Joined(lines, "\r\n"));
  ASSERT_EQ(run.Run("cWORK.\r"), 0);
  // A name ending in .C is taken for C++ without -x c.
  const Result built = RunCommand({"gcc", "-x", "c", "-std=gnu99", "WORK.C", "-o", "work"});
  ASSERT_EQ(built.exitCode, 0) << built.output;
  const Result ran = RunCommand({"./work"});
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(ran.output, Joined(lines, "\n"));
}

TEST(Toolchain, PascalBuildsWithFreePascalAndPrintsTheText) {
  REQUIRE_PROGRAM("fpc");
  ConversionRun run(Joined(kPlainText, "\r\n"));
  ASSERT_EQ(run.Run("pWORK.\r"), 0);
  const Result built = RunCommand({"fpc", "-Mtp", "WORK.PAS"});
  ASSERT_EQ(built.exitCode, 0) << built.output;
  const Result ran = RunCommand({"./WORK"});
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(ran.output, Joined(kPlainText, "\n"));
}

// No Tiny Pascal compiler exists; Free Pascal checks what it can: the generated file with only its
// first line (a function heading) made a program heading and its last line ("end;") made "end.".
// So the pieces, the writeln statements and the empty lines are compiled as generated.
TEST(Toolchain, TinyPascalWithStandardFirstAndLastLinesBuildsAndPrintsTheText) {
  REQUIRE_PROGRAM("fpc");
  const std::vector<std::string> lines = {"Hello", "abcdefghijklmnopqrstuvwxyz",
                                          "A longer line of text, written in several pieces.", "",
                                          "exactly fifteen"};
  ConversionRun run(Joined(lines, "\r\n"));
  ASSERT_EQ(run.Run("tWORK.\r"), 0);
  const std::string generated = ReadWholeFile("WORK.PAS");
  ASSERT_EQ(generated.rfind("function MAIN (input,output);\r\n", 0), 0u);
  const std::string last = "end;\r\n";
  ASSERT_EQ(generated.substr(generated.size() - last.size()), last);
  const std::string body = generated.substr(std::strlen("function MAIN (input,output);\r\n"));
  WriteFile("tiny.pas", "program MAIN (input,output);\r\n" +
                            body.substr(0, body.size() - last.size()) + "end.\r\n");
  const Result built = RunCommand({"fpc", "-Mtp", "tiny.pas"});
  ASSERT_EQ(built.exitCode, 0) << built.output;
  const Result ran = RunCommand({"./tiny"});
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(ran.output, Joined(lines, "\n"));
}

TEST(Toolchain, Modula2BuildsWithGm2AndPrintsTheText) {
  REQUIRE_PROGRAM("gm2");
  ConversionRun run(Joined(kPlainText, "\r\n"));
  // gm2 wants the file named after the module.
  ASSERT_EQ(run.Run("mWORK.\r"), 0);
  WriteFile("Work.mod", ReadWholeFile("WORK.MOD"));
  const Result built = RunCommand({"gm2", "-fpim", "-flibs=log,pim,iso", "Work.mod", "-o", "work"},
                                  {}, {"LIBRARY_PATH"});
  ASSERT_EQ(built.exitCode, 0) << built.output;
  const Result ran = RunCommand({"./work"});
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(ran.output, Joined(kPlainText, "\n") + "\n");  // the footer's WriteLn
}

TEST(Toolchain, LispRunsWithSbclAndPrintsTheText) {
  REQUIRE_PROGRAM("sbcl");
  ConversionRun run(Joined(kPlainText, "\r\n"));
  ASSERT_EQ(run.Run("lWORK.\r"), 0);
  const Result ran = RunCommand({"sbcl", "--script", "WORK.LSP"}, {{"HOME", run.dir.path()}});
  EXPECT_EQ(ran.exitCode, 0);
  // PRINT writes a line end, the string in quotation marks, then a blank.
  std::string expected;
  for (const auto& line : kPlainText) expected += "\n\"" + line + "\" ";
  EXPECT_EQ(ran.output, expected);
}

// yabasic is the nearest packaged dialect to QuickBasic (bwbasic misreads PRINT"x").
TEST(Toolchain, QuickBasicRunsWithYabasicAndPrintsTheText) {
  REQUIRE_PROGRAM("yabasic");
  ConversionRun run(Joined(kPlainText, "\r\n"));
  ASSERT_EQ(run.Run("qWORK.\r"), 0);
  const Result ran = RunCommand({"yabasic", "WORK.BAS"}, {{"HOME", run.dir.path()}});
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(ran.output, Joined(kPlainText, "\n"));
}

TEST(Toolchain, GwBasicRunsWithPcBasicAndPrintsTheText) {
  REQUIRE_PROGRAM("pcbasic");
  ConversionRun run(Joined(kPlainText, "\r\n"));
  ASSERT_EQ(run.Run("gWORK.\r"), 0);
  const Result ran =
      RunCommand({"pcbasic", "WORK.BAS", "-n", "-q", "-o=OUT.TXT"}, {{"HOME", run.dir.path()}});
  EXPECT_EQ(ran.exitCode, 0) << ran.output;
  EXPECT_EQ(ReadWholeFile("OUT.TXT"), Joined(kPlainText, "\r\n"));
}

TEST(Toolchain, BatchFileRunsInDosBoxAndPrintsTheText) {
  REQUIRE_PROGRAM("dosbox");
  // An empty line would make DOS say "ECHO is off." instead of printing it.
  const std::vector<std::string> lines = {"Hello, world!", "Plain text, converted line by line.",
                                          "0123456789 ABC xyz"};
  ConversionRun run(Joined(lines, "\r\n"));
  ASSERT_EQ(run.Run("dPROG.\r"), 0);
  WriteFile("dosbox.conf",
            "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n"
            "[speaker]\npcspeaker=false\n[autoexec]\nmount c .\nc:\n"
            "command /c PROG.BAT > OUT.TXT\nexit\n");
  const Result ran = RunCommand(
      {"dosbox", "-conf", "dosbox.conf", "-noconsole"},
      {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", run.dir.path()}}, {},
      std::chrono::seconds(60));
  if (ran.timedOut || ran.exitCode != 0 || !testing_support::FileExists("OUT.TXT")) {
    GTEST_SKIP() << "DOSBox cannot run headless here: " << ran.output;
  }
  EXPECT_EQ(ReadWholeFile("OUT.TXT"), Joined(lines, "\r\n"));
}

}  // namespace
