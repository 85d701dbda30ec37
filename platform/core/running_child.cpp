#include "platform/core/running_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/posix.h"
#include "platform/core/session_members.h"
#include "platform/core/system.h"

namespace platform {
namespace {

constexpr int kReapPollMs = 10;

// What the handler reads; changed only with the ending signals held.
volatile sig_atomic_t childPid = -1;
volatile sig_atomic_t childHangUpFd = -1;
volatile sig_atomic_t childForegroundFd = -1;
const char* volatile childAfterText = nullptr;
volatile sig_atomic_t childAfterLength = 0;
volatile sig_atomic_t parentGroup = -1;  // the user's shell's, which the program must leave alone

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

// Async-signal-safe, as clock_gettime is.
long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Whether the child has ended, without reaping it: until it is reaped its id, which is also the
// id of the session it leads, cannot go to another process.
bool Ended(pid_t pid) {
  siginfo_t info{};
  int result;
  do {
    result = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (result < 0 && errno == EINTR);
  return (result == 0 && info.si_pid == pid) || (result < 0 && errno == ECHILD);
}

// The job a child sharing the user's terminal runs in the foreground there (a shell with job
// control gives it a process group of its own, and the terminal), or -1 for none.
pid_t ForegroundJob(pid_t pid) {
  if (childForegroundFd < 0) return -1;
  const pid_t group = tcgetpgrp(childForegroundFd);
  if (group <= 0 || group == getpgrp() || group == pid || group == parentGroup) return -1;
  return group;
}

// Inside the signal handler: async-signal-safe calls only.
void EndChild(bool sharesUserTerminal) {
  const pid_t pid = childPid;
  if (pid <= 0 || (childForegroundFd >= 0) != sharesUserTerminal) return;
  // A child on a terminal of its own leads a session of its own, named by its id; what it left
  // running there (jobs in the background) ends with it.
  const bool leadsSession = !sharesUserTerminal;
  // On the user's terminal, what the child runs in the foreground is told too, as a hang-up of
  // the terminal would tell it.
  const pid_t job = sharesUserTerminal ? ForegroundJob(pid) : -1;
  if (childHangUpFd >= 0) close(childHangUpFd);
  SignalChild(pid, SIGHUP);
  SignalChild(pid, SIGCONT);  // a stopped child could not act on the hang-up
  if (job > 0) {
    kill(-job, SIGHUP);
    kill(-job, SIGCONT);
  }
  if (leadsSession) HangUpSession(pid);
  bool ended = false;
  // Timed by the clock: a look through the session takes time of its own.
  for (const long deadline = MonotonicMs() + kHangUpGraceMs; MonotonicMs() < deadline;) {
    ended = Ended(pid);
    if (ended && (job <= 0 || kill(-job, 0) != 0) &&
        (!leadsSession || SignalSessionMembers(pid, 0) == 0)) {
      break;
    }
    SleepMs(kReapPollMs);
  }
  if (!ended) SignalChild(pid, SIGKILL);
  if (job > 0) kill(-job, SIGKILL);
  if (leadsSession) KillSession(pid);
  int status = 0;
  Reaped(pid, 0, status);
  if (childForegroundFd >= 0 && tcgetpgrp(childForegroundFd) != getpgrp()) {
    tcsetpgrp(childForegroundFd, getpgrp());  // SIGTTOU is ignored by the handler
  }
  if (childForegroundFd >= 0 && childAfterLength > 0) {
    ssize_t ignored =
        write(childForegroundFd, childAfterText, static_cast<size_t>(childAfterLength));
    (void)ignored;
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

void HangUpSession(pid_t session) {
  SignalSessionMembers(session, SIGHUP);
  SignalSessionMembers(session, SIGCONT);
}

void KillSession(pid_t session) {
  // A member may still fork between a look at it and its kill: look again until none is left.
  for (int round = 0; round < kSessionKillRounds && SignalSessionMembers(session, SIGKILL) > 0;
       ++round) {
  }
}

void RegisterRunningChild(const RunningChild& child, std::string_view terminalAfterChild) {
  SetEmergencyProcedure(EmergencyStage::kChildOnUserTerminal, EndChildOnUserTerminal);
  SetEmergencyProcedure(EmergencyStage::kChildOnOwnTerminal, EndChildOnOwnTerminal);
  const EndingSignalsHeld held;
  childHangUpFd = child.hangUpFd;
  childForegroundFd = child.foregroundFd;
  parentGroup = getpgid(getppid());
  childAfterText = terminalAfterChild.data();
  childAfterLength = static_cast<sig_atomic_t>(terminalAfterChild.size());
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
