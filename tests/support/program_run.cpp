/*
 * Runs a program in a forked child with its standard streams redirected, by default to temporary
 * files, polls until it ends or the time limit passes, then gathers status and output. A separate
 * helper searches PATH, which the run itself does not do.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_directory.h"

namespace testing_support {

ProgramResult Run(const ProgramRun& run) {
  TempDirectory files;
  // The argument of value_or is evaluated either way, so the input file is written even when
  // inputPath is set.
  const std::string inPath = run.inputPath.value_or(WriteFile(files / "in", run.input));
  const std::string outPath = files / "out";
  const std::string errPath = files / "err";
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (run.detached) setsid();
    // Non-blocking, so that opening a FIFO without a writer returns at once; the flag is then
    // cleared so the program's reads block as usual.
    const int in = open(inPath.c_str(), O_RDONLY | O_NONBLOCK);
    if (in >= 0) fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
    const int out =
        run.outputFd >= 0 ? run.outputFd : open(outPath.c_str(), O_WRONLY | O_CREAT, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // An ignored signal stays ignored across exec, so a test ignoring SIGPIPE would otherwise pass
    // that on.
    signal(SIGPIPE, SIG_DFL);
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    // Unset before set: a name in both lists ends up set.
    for (const auto& name : run.unsetEnv) unsetenv(name.c_str());
    for (const auto& [name, value] : run.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& arg : run.argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ProgramResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    // The last entry has no colon, so npos is clamped to the size: for /a:/b, end is 2, then 5,
    // and start 6 ends the loop.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace testing_support
