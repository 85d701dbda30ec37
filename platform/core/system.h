// The program's end: EndProgram and the procedures that run before it.
#pragma once

#include <signal.h>

#include <functional>
#include <span>

namespace platform {

// Thrown by EndProgram and caught by RunProgram, so that every scope on the way
// out unwinds (files are written out, the terminal is restored) before the process exits.
struct ProgramExit {
  int code;
};

// Ends the program with the exit code: RunProgram, where the ProgramExit it throws arrives, runs
// the termination procedures (files still open are written out and closed) and returns the code.
[[noreturn]] void EndProgram(int code);

// Exit codes of the two programs.
constexpr int kExitNormal = 0;
constexpr int kExitBreak = 6;        // Ctrl-C or Ctrl-Break at a key wait
constexpr int kExitCritical = 8;     // Abort at the critical-error prompt
constexpr int kExitOutputError = 1;  // cymbrel: standard output could not be written
constexpr int kExitInputError = 1;   // cymbrel: standard input could not be read

// Procedures run once at the end, in the reverse order of registration (files still open are
// written out and closed). Returns an id for RemoveTerminationProcedure.
int AddTerminationProcedure(std::function<void()> procedure);
void RemoveTerminationProcedure(int id);
void RunTerminationProcedures();

// Runs a program body: ProgramExit ends it with its code, termination procedures run either way.
// The handler of the ending signals is in place from its start.
int RunProgram(const std::function<void()>& body);

// The signals that end the program from outside or by a crash: every signal whose default action
// ends a process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU, SIGSEGV,
// SIGABRT, the real-time signals, ...), but SIGKILL, which cannot be caught, and SIGXFSZ, which
// the handler's installation ignores, so that a write past the file-size limit fails with EFBIG
// and is reported like any other write fault. No termination procedure can run for them; instead
// their handler runs the emergency procedures, stage by stage, and then lets the signal take its
// default course, so that the exit status still tells the signal. A write that may meet a pipe
// whose reader has gone ignores SIGPIPE meanwhile (BrokenPipeAsError), and a program that ignores
// it before the handler is installed keeps it ignored. Child programs start with all of them,
// SIGPIPE and SIGXFSZ at their defaults.
std::span<const int> EndingSignals();

// Ends the program at once by the signal's default action, as if the signal had come with nothing
// left to undo, so that the status tells it: for an end the program decides itself (a reader
// that has gone: SIGPIPE). Neither termination nor emergency procedures run.
[[noreturn]] void EndBySignal(int sig);

// The stages, in the order they run. Each belongs to one part of the platform, which sets it.
enum class EmergencyStage {
  kOutputFiles,          // what is buffered for an open output file is written
  kChildOnUserTerminal,  // a child sharing the user's terminal ends, and hands back the terminal
  kUserTerminal,         // the terminal gets its modes and restore text back
  kChildOnOwnTerminal,   // a child on a pseudo-terminal of its own ends
};
inline constexpr int kEmergencyStages = 4;

// Runs inside a signal handler, at any moment of the program: it may make async-signal-safe calls
// only, read only what it can read whole (sig_atomic_t, lock-free atomics), and must leave
// alone what the interrupted code was changing (see EndingSignalsHeld).
using EmergencyProcedure = void (*)();

// Sets the stage's procedure (null: none), and installs the handler for the ending signals once.
void SetEmergencyProcedure(EmergencyStage stage, EmergencyProcedure procedure);

// While it lives, the ending signals wait, so that an emergency procedure never sees a change
// half made: the main code holds them while it changes what a procedure reads. Only around
// work that cannot wait long (a write to a regular file, a bookkeeping step), or an ending
// signal would not end the program in time.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace platform
