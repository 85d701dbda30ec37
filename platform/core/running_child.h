// The child program that runs now: how it is started (its signals, its process group or session,
// its descriptors), and how it is ended. The handler of an ending signal knows it: when the
// program is ended from outside (SIGTERM, SIGHUP) or crashes while a child runs, the child is hung
// up, killed if it outlives that by long, and reaped, instead of being left behind on a terminal
// nobody reads.
#pragma once

#include <sys/types.h>

#include <functional>
#include <span>
#include <string_view>

namespace platform {

// How a child program starts.
struct ChildStart {
  // argv[0] is the program's path; with searchPath a name without a slash is looked up on PATH.
  char* const* argv = nullptr;
  // The child's environment; null: the program's own.
  char* const* envp = nullptr;
  bool searchPath = false;

  enum class Group {
    kProgramsOwn,  // in the program's process group
    kOwnSession,   // leading a session of its own, with `terminal` as its controlling terminal
  };
  Group group = Group::kProgramsOwn;
  // With kOwnSession, the terminal the child gets as its standard input, output and error; -1:
  // the child has no controlling terminal (/dev/tty does not open), and the descriptors below.
  int terminal = -1;
  // Otherwise what becomes its standard input, output and error; -1: what the program has.
  int input = -1;
  int output = -1;
  int errors = -1;
  // Nothing else of the program's reaches the child, not even a descriptor without O_CLOEXEC.
  bool closeOthers = false;

  // Every signal starts at its default: a shell on a terminal of its own expects it. Otherwise
  // those the program handles do, and those in `defaults`; one the program ignores stays ignored
  // (as one inherited from nohup), as exec would leave it. The mask is empty either way.
  bool everySignalDefault = false;
  std::span<const int> defaults;
};

struct StartedChild {
  pid_t pid = -1;     // it runs, registered by the caller's `registered`
  int forkError = 0;  // no child: the errno of the fork or of its error pipe
  int execError = 0;  // the program could not be run: exec's errno (the child is reaped)
};

// Starts the child and waits until it runs the program, or the exec has failed, which its error
// pipe tells. Every signal waits from the fork until `registered` (RegisterRunningChild) has
// run with the new child's id, so no handler of the program's runs in the child before it has
// its signals set, and no child ever runs unknown to the handler of an ending signal.
StartedChild StartChild(const ChildStart& start, const std::function<void(pid_t)>& registered);

struct RunningChild {
  pid_t pid = -1;
  // A pseudo-terminal's master side to close first (the terminal hangs up), or -1.
  int hangUpFd = -1;
  // The user's terminal whose foreground process group is taken back for the program once the
  // child has gone, or -1. Set for a child sharing the user's terminal, which ends before the
  // terminal gets its modes back; any other ends after.
  int foregroundFd = -1;
};

// Called between fork and the first moment an ending signal can arrive again (the program holds
// them around fork), so no child ever runs unknown to the handler. One child at a time.
// terminalAfterChild, static text, is written to the child's foregroundFd once it has gone and the
// terminal is the program's again: what undoes the modes the child may have set there.
void RegisterRunningChild(const RunningChild& child, std::string_view terminalAfterChild = {});

// Reaps the registered child once it has ended; with wait, waits for its end (an ending signal
// can still arrive meanwhile). The child is forgotten in the same step as it is reaped, so the
// handler never signals a process id that may already belong to another process. True when
// reaped, with its wait status; false without wait when it still runs, or when the wait failed.
// A child on the user's terminal is waited for by looking every 50 ms, which also notes the job
// it runs in the terminal's foreground (see ContinueChildWithProgram).
// No job control reaches a child of the program's: a child that stops (itself, or its process
// group) would wait for ever, and the program with it, so it is continued (SIGCONT to it and its
// process group) as soon as the stop is seen.
bool ReapRunningChild(pid_t pid, bool wait, int& waitStatus);

// Whether the registered child has ended, with its wait status, as ReapRunningChild without wait
// tells it, but without reaping it: until it is reaped, its id, which names its process group,
// cannot go to another process, so what the child left running in that group can still be ended
// (EndWhatTheChildLeft). A child that has stopped is continued, as there.
bool RunningChildEnded(pid_t pid, int& waitStatus);

// The registered child has ended (RunningChildEnded) and what it started in its process group,
// and in the session it leads when it leads one, is not wanted any more: those members are hung
// up, waited for and killed as HangUpAndAwait does, with `between` (or null) called in each slice
// of the wait, and the child is reaped. `between` may throw: the child is then left registered and
// unreaped, for KillRunningChild.
void EndWhatTheChildLeft(pid_t pid, void (*between)());

// The program is stopped (SIGTSTP) while a child shares the user's terminal: the child, and the
// job that holds the terminal's foreground (a shell with job control gives itself, and each job it
// runs in the foreground, a process group of its own and the terminal), stop with it: the child by
// SIGSTOP, since an interactive shell ignores SIGTSTP; the job is told by SIGTSTP first, so that a
// full-screen program gives the terminal back before it stops itself, and gets SIGSTOP when it has
// not stopped within a bound. It returns once both are seen stopped (or a bound has passed), so
// that neither reads a line typed for the shell above. The terminal's modes are kept. Else they
// would go on against the job-control shell above the program, which takes the terminal at the
// stop, and a shell of the child's would take it back from under it. Async-signal-safe: the stop
// handler calls it before the program stops.
void StopChildWithProgram();

// The program continues: where it holds the terminal's foreground again (`fg`), the terminal gets
// back the modes and the foreground job it had at the stop, and the job and the child continue;
// continued in the background, they wait until the program is in the foreground again (a
// shell's `fg` of a job that runs sends no SIGCONT: ReapRunningChild looks meanwhile). Where the
// program was stopped by SIGSTOP (no handler sees it), the child went on meanwhile: the job it ran
// in the terminal's foreground when ReapRunningChild last looked gets the terminal back while that
// job still runs; else the child's process group of its own does. Async-signal-safe: the continue
// handler calls it.
void ContinueChildWithProgram();

// After the child on the user's terminal `terminal` has gone (or as it goes, in the handler of an
// ending signal), the program's process group takes the terminal's foreground back where the
// program is entitled to it: a group it gave the terminal to holds it (the child's, or a job the
// child ran: a shell with job control that is killed does not hand it back), and the program is
// in the foreground of the shell above it. The user's shell or another of its jobs, holding it
// while the program was stopped or continued in the background, keeps it. SIGTTOU must not stop
// the caller. Async-signal-safe.
void TakeBackForeground(int terminal);

// Hangs up the child and waits for it to end, without reaping it: SIGHUP and SIGCONT to it and
// its process group, to the process group `job` (or -1) and, with `session` (or -1), to every
// process of that session (the one the child leads on a terminal of its own); up to
// kHangUpGraceMs for all of them, every member of the child's process group among them, to end;
// then SIGKILL to what is left, to the child's process group whether or not the child itself has
// ended. pid -1: the child has been reaped already, and only the job and the session are waited
// for. Async-signal-safe: the handler of an ending signal ends the child so (for one on the user's
// terminal, with the job it runs in the foreground there), and then reaps it. With a terminal
// `keepFd` (or -1), its foreground stays with the process group `keep` while it waits: a shell
// with job control hands the terminal, on its way out, to the group it started in.
// `between` (or null), called in each slice of the wait, is for the main code only.
void HangUpAndAwait(pid_t pid, pid_t job, pid_t session, int keepFd = -1, pid_t keep = -1,
                    void (*between)() = nullptr);
constexpr int kHangUpGraceMs = 2000;
constexpr int kSessionKillRounds = 8;

// SIGKILL to the child, its process group and, when it leads one, its session, and the reap.
void KillRunningChild(pid_t pid);

}  // namespace platform
