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
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/conversion_run.h"
#include "tests/support/program_run.h"

extern char** environ;

namespace {

using testing_support::ConversionRun;
using testing_support::OnPath;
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

// One generated program: how it is converted, built and run, and what it must print.
struct Toolchain {
  std::string name{};
  std::string program{};  // skipped when it is not on PATH
  std::vector<std::string> lines{};
  std::string keys{};  // the language's letter and the output name at "out> "
  // After the conversion, before the build: file names, a wrapper; may fail the test.
  std::function<void()> prepare{};
  std::vector<std::string> build{};  // none for an interpreter
  std::vector<std::string> buildUnsetEnv{};
  std::vector<std::string> run{};
  bool homeInRunDirectory = false;  // interpreters that keep settings under HOME
  std::vector<std::pair<std::string, std::string>> runEnv{};
  std::chrono::seconds limit = std::chrono::seconds(120);
  std::string outputFile{};  // where the output goes, when not standard output
  std::string expected{};
  // DOSBox may have no display to run on, even a dummy one.
  bool skipWhenItCannotRun = false;
};

std::vector<Toolchain> Toolchains() {
  std::vector<std::string> cLines = kPlainText;
  cLines.push_back(std::string(1000, 'x') + " a line longer than any buffer");
  const std::vector<std::string> tinyLines = {"Hello", "abcdefghijklmnopqrstuvwxyz",
                                              "A longer line of text, written in several pieces.",
                                              "", "exactly fifteen"};
  // An empty line would make DOS say "ECHO is off." instead of printing it.
  const std::vector<std::string> batchLines = {
      "Hello, world!", "Plain text, converted line by line.", "0123456789 ABC xyz"};
  // PRINT writes a line end, the string in quotation marks, then a blank.
  std::string lispOutput;
  for (const auto& line : kPlainText) lispOutput += "\n\"" + line + "\" ";

  std::vector<Toolchain> all;
  all.push_back({
      .name = "CBuildsWithGccAndPrintsTheText",
      .program = "gcc",
      .lines = cLines,
      .keys = "cWORK.\r",
      // A name ending in .C is taken for C++ without -x c.
      .build = {"gcc", "-x", "c", "-std=gnu99", "WORK.C", "-o", "work"},
      .run = {"./work"},
      .expected = Joined(cLines, "\n"),
  });
  all.push_back({
      .name = "PascalBuildsWithFreePascalAndPrintsTheText",
      .program = "fpc",
      .lines = kPlainText,
      .keys = "pWORK.\r",
      .build = {"fpc", "-Mtp", "WORK.PAS"},
      .run = {"./WORK"},
      .expected = Joined(kPlainText, "\n"),
  });
  // No Tiny Pascal compiler exists; Free Pascal checks what it can: the generated file with only
  // its first line (a function heading) made a program heading and its last line ("end;") made
  // "end.". So the pieces, the writeln statements and the empty lines are compiled as generated.
  all.push_back({
      .name = "TinyPascalWithStandardFirstAndLastLinesBuildsAndPrintsTheText",
      .program = "fpc",
      .lines = tinyLines,
      .keys = "tWORK.\r",
      .prepare =
          [] {
            const std::string heading = "function MAIN (input,output);\r\n";
            const std::string last = "end;\r\n";
            const std::string generated = ReadWholeFile("WORK.PAS");
            ASSERT_EQ(generated.rfind(heading, 0), 0u);
            ASSERT_EQ(generated.substr(generated.size() - last.size()), last);
            const std::string body = generated.substr(heading.size());
            WriteFile("tiny.pas", "program MAIN (input,output);\r\n" +
                                      body.substr(0, body.size() - last.size()) + "end.\r\n");
          },
      .build = {"fpc", "-Mtp", "tiny.pas"},
      .run = {"./tiny"},
      .expected = Joined(tinyLines, "\n"),
  });
  all.push_back({
      .name = "Modula2BuildsWithGm2AndPrintsTheText",
      .program = "gm2",
      .lines = kPlainText,
      .keys = "mWORK.\r",
      // gm2 wants the file named after the module.
      .prepare = [] { WriteFile("Work.mod", ReadWholeFile("WORK.MOD")); },
      .build = {"gm2", "-fpim", "-flibs=log,pim,iso", "Work.mod", "-o", "work"},
      // gm2 finds no SYSTEM module while LIBRARY_PATH is set, whatever it holds.
      .buildUnsetEnv = {"LIBRARY_PATH"},
      .run = {"./work"},
      .expected = Joined(kPlainText, "\n") + "\n",  // the footer's WriteLn
  });
  all.push_back({
      .name = "LispRunsWithSbclAndPrintsTheText",
      .program = "sbcl",
      .lines = kPlainText,
      .keys = "lWORK.\r",
      .run = {"sbcl", "--script", "WORK.LSP"},
      .homeInRunDirectory = true,
      .expected = lispOutput,
  });
  // yabasic is the nearest packaged dialect to QuickBasic (bwbasic misreads PRINT"x").
  all.push_back({
      .name = "QuickBasicRunsWithYabasicAndPrintsTheText",
      .program = "yabasic",
      .lines = kPlainText,
      .keys = "qWORK.\r",
      .run = {"yabasic", "WORK.BAS"},
      .homeInRunDirectory = true,
      .expected = Joined(kPlainText, "\n"),
  });
  all.push_back({
      .name = "GwBasicRunsWithPcBasicAndPrintsTheText",
      .program = "pcbasic",
      .lines = kPlainText,
      .keys = "gWORK.\r",
      .run = {"pcbasic", "WORK.BAS", "-n", "-q", "-o=OUT.TXT"},
      .homeInRunDirectory = true,
      .outputFile = "OUT.TXT",
      .expected = Joined(kPlainText, "\r\n"),
  });
  all.push_back({
      .name = "BatchFileRunsInDosBoxAndPrintsTheText",
      .program = "dosbox",
      .lines = batchLines,
      .keys = "dPROG.\r",
      .prepare =
          [] {
            WriteFile("dosbox.conf",
                      "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n"
                      "[speaker]\npcspeaker=false\n[autoexec]\nmount c .\nc:\n"
                      "command /c PROG.BAT > OUT.TXT\nexit\n");
          },
      .run = {"dosbox", "-conf", "dosbox.conf", "-noconsole"},
      .homeInRunDirectory = true,
      .runEnv = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
      .limit = std::chrono::seconds(60),
      .outputFile = "OUT.TXT",
      .expected = Joined(batchLines, "\r\n"),
      .skipWhenItCannotRun = true,
  });
  return all;
}

// For the test's name in gtest's messages, instead of the bytes of the whole case.
void PrintTo(const Toolchain& toolchain, std::ostream* out) {
  *out << toolchain.name;
}

class GeneratedProgram : public ::testing::TestWithParam<Toolchain> {};

TEST_P(GeneratedProgram, PrintsTheText) {
  const Toolchain& t = GetParam();
  if (!OnPath(t.program)) {
    GTEST_SKIP() << t.program << " is not installed (scripts/install-toolchains.sh)";
  }
  ConversionRun run(Joined(t.lines, "\r\n"));
  ASSERT_EQ(run.Run(t.keys), 0);
  if (t.prepare) {
    t.prepare();
    if (HasFatalFailure()) return;
  }
  if (!t.build.empty()) {
    const Result built = RunCommand(t.build, {}, t.buildUnsetEnv);
    ASSERT_EQ(built.exitCode, 0) << built.output;
  }
  std::vector<std::pair<std::string, std::string>> env = t.runEnv;
  if (t.homeInRunDirectory) env.emplace_back("HOME", run.dir.path());
  const Result ran = RunCommand(t.run, env, {}, t.limit);
  if (t.skipWhenItCannotRun &&
      (ran.timedOut || ran.exitCode != 0 || !testing_support::FileExists(t.outputFile))) {
    GTEST_SKIP() << t.program << " cannot run headless here: " << ran.output;
  }
  EXPECT_EQ(ran.exitCode, 0) << ran.output;
  EXPECT_EQ(t.outputFile.empty() ? ran.output : ReadWholeFile(t.outputFile), t.expected);
}

INSTANTIATE_TEST_SUITE_P(Toolchain, GeneratedProgram, ::testing::ValuesIn(Toolchains()),
                         [](const ::testing::TestParamInfo<Toolchain>& info) {
                           return info.param.name;
                         });

}  // namespace
