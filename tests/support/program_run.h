// A real program run as from a shell, without a terminal: its standard input given, its standard
// output and standard error kept apart, its exit code seen.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramRun {
  std::vector<std::string> argv;  // argv[0] is a path
  std::string input;              // standard input's bytes (a regular file)
  // Instead of `input`: standard input is this path (a directory, a FIFO, ...).
  std::optional<std::string> inputPath;
  // Instead of keeping standard output: it is this descriptor (a pipe's write end, a file).
  int outputFd = -1;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unsetEnv;
  std::string cwd;  // empty: the test's own
  // The program runs with no controlling terminal, as from cron or a pipeline.
  bool detached = true;
};

struct ProgramResult {
  int exitCode = -1;  // -1 when it ended by a signal or was killed at the time limit
  int signal = 0;     // the signal that ended it
  std::string out;
  std::string err;
};

// Runs it to its end; killed after 30 seconds (a hang guard, failing the test's expectations).
ProgramResult Run(const ProgramRun& run);

// Whether an executable of that name is in a directory of the test's PATH.
bool OnPath(const std::string& program);

}  // namespace testing_support
