// Small helpers over POSIX calls that several layers need.
#pragma once

#include <signal.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

using SteadyTime = std::chrono::steady_clock::time_point;

// Writes all of `bytes`, again after an interruption or a short write. A non-blocking descriptor
// that is full is waited for, without end or until `deadline`; `betweenWaits`, when given, runs
// before each wait, and the waits are cut into slices of kWriteWaitSliceMs so that it runs often
// (it may end the program). False when the descriptor takes no more bytes (errno tells why) or
// the deadline passed first (errno ETIMEDOUT).
bool WriteAll(int fd, std::string_view bytes, std::optional<SteadyTime> deadline = std::nullopt,
              void (*betweenWaits)() = nullptr);
constexpr int kWriteWaitSliceMs = 50;

// The descriptors the process holds open: those /proc/self/fd lists, or, without it, every one
// below the descriptor limit (at most 65536) that is open.
std::vector<int> OpenDescriptors();

// Whether fd is a pipe, FIFO or socket that the program also holds open for reading through
// another descriptor of its own (its internal event pipe, a standard input that is a pipe): only
// the program would read what is written there, and it reads none of it as output, so the bytes
// would be lost or the writer would wait for good. One it holds for writing only (a standard
// output that is a pipe) is read by another program and is no such channel; nor are regular files
// and character devices.
bool IsTheProgramsOwnChannel(int fd);

// The milliseconds left until `deadline` (0 once it has passed), as poll takes them.
int RemainingMs(SteadyTime deadline);

// Sleeps the whole time, also when a signal interrupts it.
void SleepMs(int ms);

using SignalHandler = void (*)(int);

// Sets the action of sig: handler (SIG_DFL, SIG_IGN or a function), run with the signals of
// `mask` held besides sig itself (none when null), with sigaction's `flags`; the action it had
// goes to *previous when given. Async-signal-safe, as sigaction is.
void SetSignalAction(int sig, SignalHandler handler, int flags = 0, const sigset_t* mask = nullptr,
                     struct sigaction* previous = nullptr);

// The handler in place for sig now: SIG_DFL, SIG_IGN or a function. Async-signal-safe.
SignalHandler CurrentSignalHandler(int sig);

// While it lives, the signals are ignored; their dispositions come back when it ends. An
// inactive one changes nothing.
class SignalsIgnored {
 public:
  explicit SignalsIgnored(std::initializer_list<int> signals, bool active = true);
  ~SignalsIgnored();
  SignalsIgnored(const SignalsIgnored&) = delete;
  SignalsIgnored& operator=(const SignalsIgnored&) = delete;

 private:
  struct Saved {
    int sig;
    struct sigaction previous;
  };
  std::vector<Saved> saved_;
};

// While it lives, the signals wait: they come once it ends. Async-signal-safe, for a handler too.
class SignalsHeld {
 public:
  explicit SignalsHeld(std::initializer_list<int> signals);
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// While it lives, a write to a pipe whose reader has gone fails with EPIPE instead of ending the
// program (with the terminal still in raw mode), so that it is handled as any write fault.
class BrokenPipeAsError {
 public:
  explicit BrokenPipeAsError(bool active = true) : ignored_({SIGPIPE}, active) {}

 private:
  SignalsIgnored ignored_;
};

// While it lives, every signal waits: around a fork, so that no handler of the program runs in
// the child before it has set the defaults, and the parent registers the child before any handler
// looks for it.
class AllSignalsHeld {
 public:
  AllSignalsHeld();
  ~AllSignalsHeld();
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace platform
