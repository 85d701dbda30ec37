// The processes of a session or of a process group, as /proc lists them: what a child program that
// leads a session of its own (on its own pseudo-terminal) leaves running there, such as jobs it
// started in the background, even after the child itself has gone; what a child in a process
// group of its own started there. Unlike kill(-group, 0), a leader that has ended but is not
// reaped yet does not count.
#pragma once

#include <sys/types.h>

namespace platform {

// Sends sig (0: none, only counting) to every live process of session `session`, the calling
// process excepted; a process that has ended but is not reaped yet is not counted. Returns how
// many there were. Async-signal-safe: it may run in the handler of an ending signal.
int SignalSessionMembers(pid_t session, int sig);

// The same for the members of process group `group`.
int SignalGroupMembers(pid_t group, int sig);

// How many live members of process group `group` are not stopped. Async-signal-safe.
int RunningGroupMembers(pid_t group);

// Sends sig to every live process of process group `group` that descends from `ancestor` (its
// child, its child's child, ...), the calling process excepted: what a shell without job control
// runs stays in the group it was started in. Up to `most` of their ids are written to `found`;
// returns how many there were. Async-signal-safe.
int SignalGroupDescendants(pid_t group, pid_t ancestor, int sig, pid_t* found, int most);

// Whether the process `pid` lives (it has not ended) in process group `group`. Async-signal-safe.
bool LiveInGroup(pid_t pid, pid_t group);

// The process groups of the calling process's ancestors in its own session, its parent's first:
// the user's shell and any script between it and the caller. Up to `most` of them are written to
// `groups`; returns how many. Async-signal-safe.
int GroupsAbove(pid_t* groups, int most);

}  // namespace platform
