// What a process started by a test is doing, as the kernel tells it.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

// Whether the process waits for more of a FIFO it has read empty: nothing unread is left in the
// FIFO (the test's descriptor of it), and the process sits in read() on it, or in poll() without
// a time limit (a program waits for such an input and its keyboard together). A program that
// reads block by block reaches such a wait only when it has handled all it was given.
bool WaitsForMoreOf(pid_t pid, int fifo);

// Replaces the file at `path` by a FIFO and opens it for reading and writing, non-blocking: the
// FIFO has a writer from the start, so a program's open of it does not wait, and its reads see no
// end while the returned descriptor stays open. -1 when it cannot be made.
int ReplaceByHeldFifo(const std::string& path);

// The process id a test's shell wrote into `file` (`echo $$ > file`) once its line is whole; 0
// until then.
pid_t PidWrittenTo(const std::string& file);

bool ProcessGone(pid_t pid);
// Gone, or ended and waiting to be reaped by whoever adopted it (init), which may take a while.
bool ProcessEnded(pid_t pid);
bool ProcessGroupGone(pid_t group);
// The process's state letter in /proc is `state`: 'T' stopped, 'Z' ended and not reaped, ...
bool InState(pid_t pid, char state);

}  // namespace testing_support
