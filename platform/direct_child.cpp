#include "platform/direct_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/display.h"
#include "platform/loader.h"

namespace platform {
namespace {

// While the child runs, Ctrl-C and Ctrl-\ at the terminal are the child's business: the program
// must neither end nor leave the terminal in a state the child did not choose.
class IgnoredWhileWaiting {
 public:
  IgnoredWhileWaiting() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt_);
    sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~IgnoredWhileWaiting() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  IgnoredWhileWaiting(const IgnoredWhileWaiting&) = delete;
  IgnoredWhileWaiting& operator=(const IgnoredWhileWaiting&) = delete;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedQuit_ {};
};

// An interactive shell with job control moves itself into a process group of its own and gives
// that group the terminal; it hands the terminal back when it exits normally, but not when it is
// killed. Without the terminal the program would be stopped at its next key read.
void TakeBackForeground(int terminalFd) {
  if (tcgetpgrp(terminalFd) == getpgrp()) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved {};
  sigaction(SIGTTOU, &ignore, &saved);
  tcsetpgrp(terminalFd, getpgrp());
  sigaction(SIGTTOU, &saved, nullptr);
}

[[noreturn]] void BecomeChild(char* const* args, int errorFd) {
  // Ignored dispositions survive exec; the child starts with the defaults a shell expects.
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(args[0], args);
  const int error = errno;
  ssize_t ignored = write(errorFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

Word DirectChild::Run(const std::vector<std::string>& argv) {
  if (argv.empty()) return kDosFileNotFound;
  // Built before fork: the child may only make async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // What the program wrote stands before whatever the child writes.
  Display().Flush();
  const bool wasRaw = keys_ != nullptr && keys_->raw();
  if (wasRaw) keys_->LeaveRaw();
  const bool hadForeground = terminalFd_ >= 0 && tcgetpgrp(terminalFd_) == getpgrp();

  Word status = kDosNotEnoughMemory;
  {
    IgnoredWhileWaiting ignored;
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) == 0) {
      const pid_t pid = fork();
      if (pid == 0) BecomeChild(args.data(), errorPipe[1]);
      close(errorPipe[1]);
      if (pid > 0) {
        int execError = 0;
        ssize_t got;
        do {
          got = read(errorPipe[0], &execError, sizeof execError);
        } while (got < 0 && errno == EINTR);
        int waitStatus = 0;
        pid_t reaped;
        do {
          reaped = waitpid(pid, &waitStatus, 0);
        } while (reaped < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof execError)) {
          status = DosErrorForStartFailure(execError);
        } else if (reaped == pid) {
          status = StatusOfEndedChild(waitStatus);
        }
      }
      close(errorPipe[0]);
    }
  }

  if (hadForeground) TakeBackForeground(terminalFd_);
  if (wasRaw) keys_->EnterRaw();
  return status;
}

}  // namespace platform
