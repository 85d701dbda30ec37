#include "platform/core/running_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/posix.h"
#include "platform/core/system.h"

namespace platform {
namespace {

constexpr int kReapPollMs = 10;

// What the handler reads; changed only with the ending signals held.
volatile sig_atomic_t childPid = -1;
volatile sig_atomic_t childHangUpFd = -1;
volatile sig_atomic_t childForegroundFd = -1;

bool Reaped(pid_t pid, int options, int& status) {
  pid_t got;
  do {
    got = waitpid(pid, &status, options);
  } while (got < 0 && errno == EINTR);
  return got == pid || (got < 0 && errno == ECHILD);
}

void SignalChild(pid_t pid, int sig) {
  // A shell with job control has moved into a process group of its own, named by its id; the
  // group may also hold what it runs in the foreground.
  kill(-pid, sig);
  kill(pid, sig);
}

// Inside the signal handler: async-signal-safe calls only.
void EndChild(bool sharesUserTerminal) {
  const pid_t pid = childPid;
  if (pid <= 0 || (childForegroundFd >= 0) != sharesUserTerminal) return;
  if (childHangUpFd >= 0) close(childHangUpFd);
  SignalChild(pid, SIGHUP);
  SignalChild(pid, SIGCONT);  // a stopped child could not act on the hang-up
  int status = 0;
  bool reaped = false;
  for (int waited = 0; !reaped && waited < kHangUpGraceMs; waited += kReapPollMs) {
    reaped = Reaped(pid, WNOHANG, status);
    if (!reaped) SleepMs(kReapPollMs);
  }
  if (!reaped) {
    SignalChild(pid, SIGKILL);
    Reaped(pid, 0, status);
  }
  if (childForegroundFd >= 0 && tcgetpgrp(childForegroundFd) != getpgrp()) {
    tcsetpgrp(childForegroundFd, getpgrp());  // SIGTTOU is ignored by the handler
  }
  childPid = -1;
}

void EndChildOnUserTerminal() {
  EndChild(true);
}
void EndChildOnOwnTerminal() {
  EndChild(false);
}

}  // namespace

void RegisterRunningChild(const RunningChild& child) {
  SetEmergencyProcedure(EmergencyStage::kChildOnUserTerminal, EndChildOnUserTerminal);
  SetEmergencyProcedure(EmergencyStage::kChildOnOwnTerminal, EndChildOnOwnTerminal);
  const EndingSignalsHeld held;
  childHangUpFd = child.hangUpFd;
  childForegroundFd = child.foregroundFd;
  childPid = child.pid;
}

bool ReapRunningChild(pid_t pid, bool wait, int& waitStatus) {
  while (wait) {
    // Waited for without reaping: until it is reaped, the id cannot go to another process.
    siginfo_t info{};
    const int result = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && errno != ECHILD) return false;
    if (result < 0 || info.si_code != CLD_STOPPED) break;
    // The continue clears the stop, so it is not reported again.
    SignalChild(pid, SIGCONT);
  }
  const EndingSignalsHeld held;
  pid_t got;
  int status = 0;
  do {
    got = waitpid(pid, &status, WNOHANG | WUNTRACED);
  } while (got < 0 && errno == EINTR);
  if (got == pid && WIFSTOPPED(status)) {
    SignalChild(pid, SIGCONT);
    return false;
  }
  const bool reaped = got == pid || (got < 0 && errno == ECHILD);
  if (got == pid) waitStatus = status;
  if (reaped && childPid == pid) childPid = -1;
  return reaped;
}

}  // namespace platform
