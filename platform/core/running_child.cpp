#include "platform/core/running_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/posix.h"
#include "platform/core/session_members.h"
#include "platform/core/system.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kReapPollMs = 10;

// What the handler reads; changed only with the ending signals held.
volatile sig_atomic_t childPid = -1;
volatile sig_atomic_t childHangUpFd = -1;
volatile sig_atomic_t childForegroundFd = -1;
const char* volatile childAfterText = nullptr;
volatile sig_atomic_t childAfterLength = 0;
// The process groups of the user's shell and of any script between it and the program, which the
// program must leave alone: one that has seen its job stop may hold the terminal's foreground
// before the program has seen its own stop, or at an ending that follows a SIGSTOP.
constexpr int kMostGroupsAbove = 32;
volatile sig_atomic_t groupsAbove[kMostGroupsAbove];
volatile sig_atomic_t groupsAboveCount = 0;

// A child on the user's terminal stopped with the program (see StopChildWithProgram), the job that
// held the terminal's foreground then (or -1), and the terminal's modes then. Changed by the stop
// and continue handlers, and with every signal held by the main code.
volatile sig_atomic_t childHeld = 0;
volatile sig_atomic_t heldJob = -1;
volatile sig_atomic_t heldModesKept = 0;
termios heldModes;

// How long a process sent SIGSTOP has to be seen stopped. It stops as soon as it runs again, which
// on a loaded machine may take a while; only one in an uninterruptible wait (a slow disk) takes
// longer, and must not hold the program's own stop for ever. Until it has stopped, one woken from
// its read of the terminal takes any line that has come meanwhile, typed for the shell above.
constexpr int kStoppedWaitMs = 1000;
constexpr int kChildStopPollMs = 2;
// How long a job told to stop has to stop itself before it is stopped.
constexpr int kJobStopWaitMs = 300;

// The job a child on the user's terminal ran in the foreground there when the wait for the child
// last looked (every kForegroundLookMs), or -1 for none (the child itself held the terminal): what
// gets the terminal back when the program continues after a SIGSTOP, which no handler sees.
volatile sig_atomic_t lastJob = -1;
constexpr int kForegroundLookMs = 50;

// Whether the program was last seen continued out of the foreground of the shell above it (`bg`,
// a kill -CONT from elsewhere after a stop), and not continued in the foreground since. Kept after
// the child has gone, for the take-back that follows it.
volatile sig_atomic_t programInBackground = 0;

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

bool AboveTheProgram(pid_t group) {
  for (int i = 0; i < groupsAboveCount; ++i) {
    if (groupsAbove[i] == group) return true;
  }
  return false;
}

// Whether the program's process group is a job of its own, which a job-control shell above made
// (the parent's group is another) and whose terminal that shell takes back at each of its stops.
bool AJobOfItsOwn() {
  return groupsAboveCount > 0 && groupsAbove[0] != getpgrp();
}

// The process group of the nearest shell above that runs the program in a group other than its
// own, or -1.
pid_t ShellAbove() {
  for (int i = 0; i < groupsAboveCount; ++i) {
    if (groupsAbove[i] != getpgrp()) return groupsAbove[i];
  }
  return -1;
}

// The one rule for taking the terminal's foreground, which `holder` holds, for the program's own
// process group: only back from a group the program gave it to (its child's, a job the child
// runs), and only while the program itself is in the foreground of the shell above it: not once it
// has been stopped with its child held, nor continued in the background. Never from the user's
// shell or a script between (a group above), nor from another job of the user's shell: the shell
// that holds the terminal then, left in the background, would take its refused read for the end
// of its input and exit.
bool MayTakeForeground(pid_t holder) {
  return programInBackground == 0 && childHeld == 0 && holder > 0 && holder != getpgrp() &&
         !AboveTheProgram(holder);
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
// control gives it a process group of its own, and the terminal), or -1 for none; while the child
// is held stopped with the program, the one that held the terminal at the stop.
pid_t ForegroundJob(pid_t pid) {
  if (childForegroundFd < 0) return -1;
  const pid_t group = childHeld != 0 ? heldJob : tcgetpgrp(childForegroundFd);
  if (group <= 0 || group == getpgrp() || group == pid || AboveTheProgram(group)) return -1;
  return group;
}

void Forget() {
  childPid = -1;
  childHeld = 0;
  heldJob = -1;
  lastJob = -1;
}

// While the user's shell holds the terminal (the program continued in the background), what was
// seen before is kept.
void LookAtForeground(pid_t pid) {
  if (childForegroundFd < 0 || childHeld != 0) return;
  const pid_t group = tcgetpgrp(childForegroundFd);
  if (group <= 0 || AboveTheProgram(group)) return;
  lastJob = group == getpgrp() || group == getpgid(pid) ? -1 : group;
}

constexpr int kMostLeftInGroup = 64;

// Waits until none of the processes `left` lives in the program's process group any more, or the
// deadline has passed, and then kills those that still do.
void AwaitLeftInGroup(const pid_t* left, int count, long deadline) {
  const pid_t group = getpgrp();
  for (;;) {
    bool any = false;
    for (int i = 0; i < count && !any; ++i) any = LiveInGroup(left[i], group);
    if (!any) return;
    if (MonotonicMs() >= deadline) break;
    SleepMs(kReapPollMs);
  }
  for (int i = 0; i < count; ++i) {
    if (LiveInGroup(left[i], group)) kill(left[i], SIGKILL);
  }
}

// Inside the signal handler: async-signal-safe calls only.
void EndChild(bool sharesUserTerminal) {
  const pid_t pid = childPid;
  if (pid <= 0 || (childForegroundFd >= 0) != sharesUserTerminal) return;
  // A child on a terminal of its own leads a session of its own, named by its id; what it left
  // running there (jobs in the background) ends with it. On the user's terminal, what the child
  // runs in the foreground is told too, as a hang-up of the terminal would tell it.
  if (childHangUpFd >= 0) close(childHangUpFd);
  // Where the program may not take the terminal back (stopped or continued in the background), it
  // leaves it to whoever holds it, the user's shell or a job of it, also while the child ends: a
  // shell with job control hands it, on its way out, to the group it started in, the program's
  // (bash does). The child's own group, or a job of the child, that took it from the user's shell
  // meanwhile (its job stopped or ended while the program was stopped), gives it back to the shell
  // above. SIGTTOU is ignored by the handler.
  pid_t keep = -1;
  if (childForegroundFd >= 0) {
    const pid_t holder = tcgetpgrp(childForegroundFd);
    if (holder > 0 && holder != getpgrp() && !MayTakeForeground(holder)) {
      const bool childs =
          !AboveTheProgram(holder) &&
          (holder == getpgid(pid) || SignalGroupDescendants(holder, pid, 0, nullptr, 0) > 0);
      keep = childs ? ShellAbove() : holder;
    }
  }
  // A shell without job control (one whose standard error is not the terminal, say) leaves what it
  // runs in the program's process group, where nothing else tells it of the end: it is hung up too,
  // as a shell with job control hangs up its jobs, and killed when still there after the grace.
  // Looked for while the child lives: once it has ended, they are another process's children.
  pid_t left[kMostLeftInGroup];
  int leftCount = 0;
  const long deadline = MonotonicMs() + kHangUpGraceMs;
  if (sharesUserTerminal && getpgid(pid) == getpgrp()) {
    // All found first: one hung up during the look may end before its children are looked at,
    // which then no longer descend from the child.
    leftCount = SignalGroupDescendants(getpgrp(), pid, 0, left, kMostLeftInGroup);
    if (leftCount > kMostLeftInGroup) leftCount = kMostLeftInGroup;
    for (int sig : {SIGHUP, SIGCONT}) {
      for (int i = 0; i < leftCount; ++i) kill(left[i], sig);
    }
  }
  HangUpAndAwait(pid, sharesUserTerminal ? ForegroundJob(pid) : -1, sharesUserTerminal ? -1 : pid,
                 keep > 0 ? static_cast<int>(childForegroundFd) : -1, keep);
  int status = 0;
  Reaped(pid, 0, status);
  AwaitLeftInGroup(left, leftCount, deadline);
  if (keep > 0 && tcgetpgrp(childForegroundFd) != keep) {
    tcsetpgrp(childForegroundFd, keep);
  } else if (keep <= 0 && childForegroundFd >= 0) {
    TakeBackForeground(childForegroundFd);
  }
  if (childForegroundFd >= 0 && childAfterLength > 0) {
    ssize_t ignored =
        write(childForegroundFd, childAfterText, static_cast<size_t>(childAfterLength));
    (void)ignored;
  }
  Forget();
}

void EndChildOnUserTerminal() {
  EndChild(true);
}
void EndChildOnOwnTerminal() {
  EndChild(false);
}

// Where the child may find the program: argv[0] itself, or, searched, each PATH directory's file
// of that name, in order (an empty entry is the working directory), as execvp looks.
std::vector<std::string> PlacesOf(const char* program, bool searched) {
  if (!searched) return {program};
  const char* const path = std::getenv("PATH");
  const std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> places;
  for (std::size_t from = 0; from <= dirs.size();) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string_view dir = dirs.substr(from, to - from);
    places.push_back((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program);
    from = to + 1;
  }
  return places;
}

constexpr int kMostDescriptors = 1024;

// Makes `fd` the child's descriptor `target`.
void Becomes(int fd, int target) {
  if (fd >= 0 && fd != target) dup2(fd, target);
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeChild(const ChildStart& start, char* const* places, bool searched,
                              int errorFd) {
  switch (start.group) {
    case ChildStart::Group::kProgramsOwn:
      break;
    case ChildStart::Group::kOwnSession:
      setsid();
      if (start.terminal >= 0) ioctl(start.terminal, TIOCSCTTY, 0);
      break;
  }
  const bool onTerminal = start.group == ChildStart::Group::kOwnSession && start.terminal >= 0;
  Becomes(onTerminal ? start.terminal : start.input, STDIN_FILENO);
  Becomes(onTerminal ? start.terminal : start.output, STDOUT_FILENO);
  Becomes(onTerminal ? start.terminal : start.errors, STDERR_FILENO);
  if (onTerminal && start.terminal > STDERR_FILENO) close(start.terminal);
  // Kernels before 5.11 lack the flag: close what a program of this size can have open instead
  // (the error pipe closes on exec).
  if (start.closeOthers && close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = STDERR_FILENO + 1; fd < kMostDescriptors; ++fd) {
      if (fd != errorFd) close(fd);
    }
  }
  // Ignored dispositions survive exec, and the program's handlers must not run in the child
  // before exec.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    const SignalHandler current = CurrentSignalHandler(sig);
    if (start.everySignalDefault || (current != SIG_DFL && current != SIG_IGN)) {
      SetSignalAction(sig, SIG_DFL);
    }
  }
  for (int sig : start.defaults) SetSignalAction(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* const* const envp = start.envp != nullptr ? start.envp : environ;
  // As execvp looks: a place that is not there or not allowed leaves the look going on.
  int error = ENOENT;
  bool denied = false;
  for (char* const* place = places; *place != nullptr; ++place) {
    execve(*place, start.argv, envp);
    error = errno;
    if (!searched || (error != ENOENT && error != ENOTDIR && error != EACCES)) break;
    denied = denied || error == EACCES;
    error = denied ? EACCES : ENOENT;
  }
  ssize_t ignored = write(errorFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

void HangUpAndAwait(pid_t pid, pid_t job, pid_t session, int keepFd, pid_t keep,
                    void (*between)()) {
  for (int sig : {SIGHUP, SIGCONT}) {  // a stopped process could not act on the hang-up
    if (pid > 0) SignalChild(pid, sig);
    if (job > 0) kill(-job, sig);
    if (session > 0) SignalSessionMembers(session, sig);
  }
  bool ended = pid <= 0;
  // Timed by the clock: a look through the session takes time of its own. The child's process
  // group, when it made one, may hold what it started and what ignores the hang-up even once the
  // child itself has ended; kill(-pid, 0) would count the unreaped child, so /proc is looked at.
  // Until the child is reaped, no other process can get its id, nor a process group of that id.
  // A job's members that have ended wait for a parent that is itself waited for here, and count
  // as ended too.
  for (const long deadline = MonotonicMs() + kHangUpGraceMs; MonotonicMs() < deadline;) {
    if (keepFd >= 0 && keep > 0 && tcgetpgrp(keepFd) != keep) tcsetpgrp(keepFd, keep);
    ended = ended || Ended(pid);
    if (ended && (pid <= 0 || SignalGroupMembers(pid, 0) == 0) &&
        (job <= 0 || SignalGroupMembers(job, 0) == 0) &&
        (session <= 0 || SignalSessionMembers(session, 0) == 0)) {
      return;
    }
    if (between != nullptr) between();
    SleepMs(kReapPollMs);
  }
  if (pid > 0) SignalChild(pid, SIGKILL);
  if (job > 0) kill(-job, SIGKILL);
  // A member may still fork between a look at it and its kill: look again until none is left.
  for (int round = 0;
       session > 0 && round < kSessionKillRounds && SignalSessionMembers(session, SIGKILL) > 0;
       ++round) {
  }
}

void StopChildWithProgram() {
  const pid_t pid = childPid;
  const int terminal = childForegroundFd;
  if (pid <= 0 || terminal < 0 || childHeld != 0) return;
  const pid_t foreground = tcgetpgrp(terminal);
  const pid_t job =
      foreground > 0 && foreground != getpgrp() && !AboveTheProgram(foreground) ? foreground : -1;
  heldModesKept = tcgetattr(terminal, &heldModes) == 0 ? 1 : 0;
  heldJob = job;
  childHeld = 1;
  // The child first, and stopped before its job is: a shell that saw its job stop would take the
  // terminal for itself again, from under the shell above the program.
  SignalChild(pid, SIGSTOP);
  for (const long deadline = MonotonicMs() + kStoppedWaitMs; MonotonicMs() < deadline;) {
    siginfo_t info{};
    const int result =
        waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOHANG | WNOWAIT);
    if ((result == 0 && info.si_pid == pid) || (result < 0 && errno != EINTR)) break;
    SleepMs(kChildStopPollMs);
  }
  if (job <= 0) return;
  // The job is told first, as a Ctrl-Z of its own would tell it: a full-screen program (a pager, an
  // editor) gives the terminal back, its normal screen and its modes, before it stops itself, and
  // draws its screen again when it is continued. One that ignores it, or has not stopped within
  // the bound, is stopped all the same, and the program stops once it has.
  kill(-job, SIGTSTP);
  for (const long deadline = MonotonicMs() + kJobStopWaitMs;
       MonotonicMs() < deadline && RunningGroupMembers(job) > 0;) {
    SleepMs(kChildStopPollMs);
  }
  kill(-job, SIGSTOP);
  for (const long deadline = MonotonicMs() + kStoppedWaitMs;
       MonotonicMs() < deadline && RunningGroupMembers(job) > 0;) {
    SleepMs(kChildStopPollMs);
  }
}

void TakeBackForeground(int terminal) {
  if (terminal >= 0 && MayTakeForeground(tcgetpgrp(terminal))) tcsetpgrp(terminal, getpgrp());
}

void ContinueChildWithProgram() {
  const pid_t pid = childPid;
  const int terminal = childForegroundFd;
  if (pid <= 0 || terminal < 0) return;
  // Continued in the background (`bg`, a kill -CONT while the user's shell holds the terminal):
  // the child stays held until the program has the terminal again. A job-control shell above
  // takes the terminal at each stop of the program's; a group of the child's that holds it then
  // took it from that shell while the program was stopped.
  const pid_t foreground = tcgetpgrp(terminal);
  if (foreground != getpgrp()) {
    if (AboveTheProgram(foreground) || AJobOfItsOwn()) programInBackground = 1;
    return;
  }
  programInBackground = 0;
  // The terminal's foreground and modes are changed as the program's own.
  const SignalsHeld allowed({SIGTTOU});
  if (childHeld != 0) {
    if (heldModesKept != 0) tcsetattr(terminal, TCSANOW, &heldModes);
    const pid_t job = heldJob;
    // Only a group of the terminal's session can get it: the job is still there. It continues
    // before the child, which would otherwise see it stopped.
    if (job > 0 && tcsetpgrp(terminal, job) == 0) kill(-job, SIGCONT);
    SignalChild(pid, SIGCONT);
    childHeld = 0;
    heldJob = -1;
    return;
  }
  // Stopped by SIGSTOP, which no handler sees: the child went on meanwhile, and the user's shell
  // handed the terminal to the program's process group at `fg`. The job the child ran in the
  // foreground before gets it back while it still runs, as the child expects; else a child with a
  // process group of its own (a shell with job control) does. A job that has stopped meanwhile
  // (it read the terminal in the background) is the child's to report.
  const pid_t job = lastJob;
  if (job > 0 && !AboveTheProgram(job) && RunningGroupMembers(job) > 0 &&
      tcsetpgrp(terminal, job) == 0) {
    return;
  }
  const pid_t group = getpgid(pid);
  if (group > 0 && group != getpgrp() && !AboveTheProgram(group)) tcsetpgrp(terminal, group);
}

StartedChild StartChild(const ChildStart& start, const std::function<void(pid_t)>& registered) {
  StartedChild started;
  // Built before fork: the child may not allocate.
  const bool searched =
      start.searchPath && std::string_view(start.argv[0]).find('/') == std::string_view::npos;
  std::vector<std::string> places = PlacesOf(start.argv[0], searched);
  std::vector<char*> placePointers;
  for (std::string& place : places) placePointers.push_back(place.data());
  placePointers.push_back(nullptr);

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    started.forkError = errno;
    return started;
  }
  pid_t pid = -1;
  {
    const AllSignalsHeld held;
    pid = fork();
    if (pid == 0) BecomeChild(start, placePointers.data(), searched, errorPipe[1]);
    if (pid < 0) started.forkError = errno;
    if (pid > 0) registered(pid);
  }
  close(errorPipe[1]);
  if (pid < 0) {
    close(errorPipe[0]);
    return started;
  }
  // The pipe closes at a successful exec; otherwise it brings exec's errno.
  int execError = 0;
  ssize_t got;
  do {
    got = read(errorPipe[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  close(errorPipe[0]);
  if (got == static_cast<ssize_t>(sizeof execError)) {
    int status = 0;
    ReapRunningChild(pid, true, status);
    started.execError = execError;
    return started;
  }
  started.pid = pid;
  return started;
}

void KillRunningChild(pid_t pid) {
  if (pid <= 0) return;
  SignalChild(pid, SIGKILL);
  // A member may still fork between a look at it and its kill: look again until none is left.
  for (int round = 0; round < kSessionKillRounds && SignalSessionMembers(pid, SIGKILL) > 0;
       ++round) {
  }
  int status = 0;
  ReapRunningChild(pid, true, status);
}

void RegisterRunningChild(const RunningChild& child, std::string_view terminalAfterChild) {
  SetEmergencyProcedure(EmergencyStage::kChildOnUserTerminal, EndChildOnUserTerminal);
  SetEmergencyProcedure(EmergencyStage::kChildOnOwnTerminal, EndChildOnOwnTerminal);
  const AllSignalsHeld held;  // the stop handler reads it too
  childHeld = 0;
  heldJob = -1;
  lastJob = -1;
  programInBackground = 0;
  childHangUpFd = child.hangUpFd;
  childForegroundFd = child.foregroundFd;
  pid_t above[kMostGroupsAbove];
  const int count = GroupsAbove(above, kMostGroupsAbove);
  for (int i = 0; i < count; ++i) groupsAbove[i] = above[i];
  groupsAboveCount = count;
  childAfterText = terminalAfterChild.data();
  childAfterLength = static_cast<sig_atomic_t>(terminalAfterChild.size());
  childPid = child.pid;
}

bool RunningChildEnded(pid_t pid, int& waitStatus) {
  for (;;) {
    siginfo_t info{};
    const int result =
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT);
    if (result < 0 && errno == EINTR) continue;
    // Reaped elsewhere (SIGCHLD ignored): nothing is known of it any more, and it is forgotten.
    if (result < 0) return errno == ECHILD && ReapRunningChild(pid, false, waitStatus);
    if (info.si_pid != pid) return false;  // it runs
    switch (info.si_code) {
      case CLD_EXITED:
        waitStatus = W_EXITCODE(info.si_status, 0);
        return true;
      case CLD_KILLED:
        waitStatus = W_EXITCODE(0, info.si_status);
        return true;
      case CLD_DUMPED:
        waitStatus = W_EXITCODE(0, info.si_status) | WCOREFLAG;
        return true;
      default:  // stopped: the continue clears the stop, as in ReapRunningChild
        if (childHeld == 0) SignalChild(pid, SIGCONT);
        return false;
    }
  }
}

void EndWhatTheChildLeft(pid_t pid, void (*between)()) {
  // Only while it is unreaped does its id name its own group, and the session it leads (as the
  // handler of an ending signal ends one on a terminal other than the user's).
  if (childPid == pid) HangUpAndAwait(pid, -1, pid, -1, -1, between);
  int status = 0;
  ReapRunningChild(pid, true, status);
}

bool ReapRunningChild(pid_t pid, bool wait, int& waitStatus) {
  while (wait) {
    // Waited for without reaping: until it is reaped, the id cannot go to another process.
    siginfo_t info{};
    // A child on the user's terminal is looked at meanwhile: what it runs in the foreground there.
    const bool looks = childForegroundFd >= 0 && childPid == pid;
    const int result = waitid(P_PID, static_cast<id_t>(pid), &info,
                              WEXITED | WSTOPPED | WNOWAIT | (looks ? WNOHANG : 0));
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && errno != ECHILD) return false;
    if (result == 0 && info.si_pid == 0) {
      LookAtForeground(pid);
      SleepMs(kForegroundLookMs);
      continue;
    }
    if (result < 0 || info.si_code != CLD_STOPPED) break;
    if (childHeld != 0) {
      // Stopped with the program, which goes on in the background meanwhile (`bg`): the child
      // waits until the program has the terminal's foreground again, which a shell's `fg` of a
      // job that runs gives without a SIGCONT.
      SleepMs(kReapPollMs);
      const AllSignalsHeld held;  // not at the same time as the continue handler
      ContinueChildWithProgram();
      continue;
    }
    // The continue clears the stop, so it is not reported again.
    SignalChild(pid, SIGCONT);
  }
  const AllSignalsHeld held;  // the stop handler must not see a child reaped and not forgotten
  pid_t got;
  int status = 0;
  do {
    got = waitpid(pid, &status, WNOHANG | WUNTRACED);
  } while (got < 0 && errno == EINTR);
  if (got == pid && WIFSTOPPED(status)) {
    if (childHeld == 0) SignalChild(pid, SIGCONT);
    return false;
  }
  const bool reaped = got == pid || (got < 0 && errno == ECHILD);
  if (got == pid) waitStatus = status;
  if (reaped && childPid == pid) Forget();
  return reaped;
}

}  // namespace platform
