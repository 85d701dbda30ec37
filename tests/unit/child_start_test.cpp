// Child programs started as the programs start theirs: a name looked up on PATH as a shell looks
// it up, and what the child keeps of the program's signals and descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/core/posix.h"
#include "platform/core/running_child.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::ScopedEnvironment;
using testing_support::TempDirectory;

// What the start came to: exec's errno, or the program's exit code.
struct Outcome {
  int execError = 0;
  int exitCode = -1;
};

Outcome Started(platform::ChildStart start) {
  const platform::StartedChild child = platform::StartChild(start, [](pid_t pid) {
    platform::RegisterRunningChild({pid, -1, -1});
  });
  Outcome outcome;
  outcome.execError = child.execError;
  int status = 0;
  if (child.pid > 0 && platform::ReapRunningChild(child.pid, true, status) && WIFEXITED(status)) {
    outcome.exitCode = WEXITSTATUS(status);
  }
  return outcome;
}

struct Lookup {
  const char* name;
  const char* program;  // a leading '/' stands for the test's directory
  Outcome expected;
};
void PrintTo(const Lookup& lookup, std::ostream* os) {
  *os << lookup.name;
}

// PATH is missing:noexec:bin, where noexec holds files nobody may run.
const Lookup kLookups[] = {
    {"FoundAfterOneNotAllowed", "prog", {0, 7}},
    {"OnlyNotAllowed", "only", {EACCES, -1}},
    {"Nowhere", "absent", {ENOENT, -1}},
    {"WithASlashNotLookedUp", "/bin/prog", {0, 7}},
    {"WithASlashNotThere", "/missing/prog", {ENOENT, -1}},
};

class ChildOnPath : public ::testing::TestWithParam<Lookup> {};

TEST_P(ChildOnPath, IsFoundAsAShellFindsIt) {
  TempDirectory dir;
  ASSERT_EQ(mkdir(dir.Path("noexec").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.Path("bin").c_str(), 0755), 0);
  dir.File("noexec/prog", "#!/bin/sh\nexit 3\n", 0644);
  dir.File("noexec/only", "#!/bin/sh\nexit 3\n", 0644);
  dir.File("bin/prog", "#!/bin/sh\nexit 7\n", 0755);
  ScopedEnvironment env;
  env.Set("PATH", dir.Path("missing") + ":" + dir.Path("noexec") + ":" + dir.Path("bin"));

  std::string program = GetParam().program;
  if (program.front() == '/') program = dir.path() + program;
  char* argv[] = {program.data(), nullptr};
  platform::ChildStart start;
  start.argv = argv;
  start.searchPath = true;
  const Outcome outcome = Started(start);
  EXPECT_EQ(outcome.execError, GetParam().expected.execError);
  EXPECT_EQ(outcome.exitCode, GetParam().expected.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Names, ChildOnPath, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

// The bit of sig in a /proc/<pid>/status signal mask line's hexadecimal.
bool InMask(const std::string& status, const std::string& line, int sig) {
  const std::size_t at = status.find(line + ":\t");
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::strtoull(status.c_str() + at + line.size() + 2, nullptr, 16);
  return ((mask >> (sig - 1)) & 1) != 0;
}

TEST(ChildStart, AnIgnoredSignalStaysIgnoredUnlessAskedForAtItsDefault) {
  TempDirectory dir;
  const int out = open(dir.Path("status").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  // Open across exec, as a descriptor someone forgot to mark; closeOthers keeps it from the child.
  const int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  // Read by the child itself (the shell forks cat with its signals held meanwhile).
  std::string script = "[ -e /proc/$$/fd/" + std::to_string(stray) +
                       " ] && echo stray-open; exec cat /proc/self/status";
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  char* argv[] = {shell, dashC, script.data(), nullptr};
  constexpr int kDefaults[] = {SIGINT};
  platform::ChildStart start;
  start.argv = argv;
  start.output = out;
  start.closeOthers = true;
  start.defaults = kDefaults;
  {
    const platform::SignalsIgnored ignored({SIGINT, SIGHUP});
    EXPECT_EQ(Started(start).exitCode, 0);
  }
  close(out);
  close(stray);
  const std::string status = ReadWholeFile(dir.Path("status"));
  EXPECT_TRUE(InMask(status, "SigIgn", SIGHUP)) << status;
  EXPECT_FALSE(InMask(status, "SigIgn", SIGINT)) << status;
  EXPECT_FALSE(InMask(status, "SigBlk", SIGTERM)) << status;
  EXPECT_EQ(status.find("stray-open"), std::string::npos);
}

}  // namespace
