// The child program that runs now, as the handler of an ending signal sees it: when the program
// is ended from outside (SIGTERM, SIGHUP) or crashes while a child runs, the child is hung up,
// killed if it outlives that by long, and reaped, instead of being left behind on a terminal
// nobody reads.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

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
// No job control reaches a child of the program's: a child that stops (itself, or its process
// group) would wait for ever, and the program with it, so it is continued (SIGCONT to it and its
// process group) as soon as the stop is seen.
bool ReapRunningChild(pid_t pid, bool wait, int& waitStatus);

// What the handler does for the child: hang-up, SIGHUP and SIGCONT to it and its process group
// (and, for a child on a terminal of its own, to every process of the session it leads; for one
// on the user's terminal, to the job it runs in the foreground there), up to kHangUpGraceMs for
// all of them to end, then SIGKILL to what is left; reaped either way.
constexpr int kHangUpGraceMs = 2000;

// For a session a child led: SIGHUP and SIGCONT to every process still in it; and SIGKILL to
// every one. Async-signal-safe.
void HangUpSession(pid_t session);
void KillSession(pid_t session);
constexpr int kSessionKillRounds = 8;

}  // namespace platform
