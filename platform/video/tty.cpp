#include "platform/video/tty.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/core/posix.h"
#include "platform/core/running_child.h"
#include "platform/core/system.h"

namespace platform {
namespace {

// State the signal handlers read: plain globals, touched only with async-signal-safe calls.
volatile sig_atomic_t sessionFd = -1;
termios savedModes;
// 0: not raw; 1: raw; 2: stopped while raw, which TakeEvents turns back into 1 through EnterRaw
// after SIGCONT.
volatile sig_atomic_t rawActive = 0;
char restoreText[TtySession::kMaxRestoreText];
volatile sig_atomic_t restoreLength = 0;
int eventPipe[2] = {-1, -1};
volatile sig_atomic_t pendingResize = 0;
volatile sig_atomic_t pendingContinue = 0;

// The signals that stop a program from its terminal: SIGTSTP (Ctrl-Z, `kill -TSTP`), and SIGTTIN
// and SIGTTOU, which the kernel sends to a program in the background at a read from the terminal
// or a change of its modes, and which may come from outside too. Each stops the program the same
// way (OnStop), with the others held meanwhile.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct sigaction previousActions[64];
bool stopTaken[64];

void WriteRestoreText(int fd) {
  // The length is read before the bytes; the fence pairs with the release in SetRestoreText, so a
  // nonzero length means the text is complete.
  const sig_atomic_t length = restoreLength;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (length > 0) {
    ssize_t ignored = write(fd, restoreText, static_cast<size_t>(length));
    (void)ignored;
  }
}

// rawActive: 0 the terminal keeps its own modes; 1 raw; 2 given back at a stop, raw again at the
// next TakeEvents; 3 being made raw (see EnterRaw).

void RestoreModes() {
  const int fd = sessionFd;
  if (fd < 0) return;
  WriteRestoreText(fd);
  if (rawActive) tcsetattr(fd, TCSAFLUSH, &savedModes);
  rawActive = 0;
}

// Nothing here waits for the terminal to take the output, which may never happen (output stopped
// with Ctrl-S, a reader that has gone).
void RestoreModesAtEnd() {
  const int fd = sessionFd;
  if (fd < 0) return;
  WriteRestoreText(fd);
  tcflush(fd, TCIFLUSH);  // keys typed for the program must not reach the shell after it
  tcsetattr(fd, TCSANOW, &savedModes);
  rawActive = 0;
}

void NotifyEvent() {
  const char byte = 1;
  // The pipe does not block, so a full one cannot hang the handler; the byte lost then does not
  // matter, as the pipe is readable already.
  ssize_t ignored = write(eventPipe[1], &byte, 1);
  (void)ignored;
}

void OnResize(int) {
  // The write may change errno under interrupted code that is about to read it.
  const int savedErrno = errno;
  pendingResize = 1;
  NotifyEvent();
  errno = savedErrno;
}

// While the program stops itself, the signal that stops it takes the default action; it is this
// handler's again at the continue (the stop signals are held while the continue handler runs),
// before the child and its job go on: a stop sent as soon as they run again must not stop the
// program without them.
struct sigaction stopAction;
volatile sig_atomic_t stopping = 0;  // the signal the program stops itself by, or 0

void TakeBackStops() {
  const int sig = stopping;
  if (sig == 0) return;
  stopping = 0;
  sigaction(sig, &stopAction, nullptr);
}

// Whether the program may give the terminal back: no other process group holds its foreground. A
// terminal that is not the program's controlling terminal has no foreground the program could
// have lost. Async-signal-safe.
bool HoldsTerminal(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground == getpgrp() || (foreground < 0 && errno == ENOTTY);
}

// The program stops here, inside the handler, with the terminal as it found it, and the handler is
// in place again once it continues, so that every stop, not only the first, gives the terminal
// back. Where the stop is discarded (a process group without a job-control shell above it) the
// program goes on at once; either way it takes the terminal again as after a continue. A child
// running on the terminal meanwhile stops and continues with the program.
// In the background (continued by `bg`, the program is stopped by the kernel's SIGTTOU or SIGTTIN
// as soon as it would take the terminal again) the terminal is the user's shell's, with modes of
// its own, and the program gave it back at the stop that put it there: nothing is written or
// changed then. With the stop signals held here, such a change would not stop the program but be
// made.
void OnStop(int sig) {
  const int savedErrno = errno;
  const bool holdsTerminal = HoldsTerminal(sessionFd);
  if (holdsTerminal) WriteRestoreText(sessionFd);
  if (rawActive != 0) {
    if (holdsTerminal) {
      // Nothing waits for the output to drain: the stop must come even when output is held.
      tcflush(sessionFd, TCIFLUSH);  // keys typed for the program must not reach the shell
      tcsetattr(sessionFd, TCSANOW, &savedModes);
    }
    rawActive = 2;  // raw again at the next TakeEvents
  }
  StopChildWithProgram();
  SetSignalAction(sig, SIG_DFL, 0, nullptr, &stopAction);
  stopping = sig;
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  TakeBackStops();
  ContinueChildWithProgram();
  pendingContinue = 1;
  NotifyEvent();
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  TakeBackStops();
  ContinueChildWithProgram();
  pendingContinue = 1;
  NotifyEvent();
  errno = savedErrno;
}

void Install(int sig, void (*handler)(int), const sigset_t* held = nullptr) {
  SetSignalAction(sig, handler, SA_RESTART, held, &previousActions[sig]);
}

sigset_t StopSignalSet() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : kStopSignals) sigaddset(&stops, sig);
  return stops;
}

// A SIGTTIN or SIGTTOU the program was started with ignored stays so: whoever started it lets it
// use the terminal from the background.
bool TakesStop(int sig) {
  return sig == SIGTSTP || CurrentSignalHandler(sig) != SIG_IGN;
}

void Uninstall(int sig) {
  sigaction(sig, &previousActions[sig], nullptr);
}

}  // namespace

int OpenControllingTerminal() {
  return open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
}

TtySession::TtySession(int fd) : fd_(fd) {
  if (tcgetattr(fd, &savedModes) != 0) throw std::runtime_error("not a terminal");
  // Before anything is set: a program short of descriptors ends with the terminal untouched.
  if (pipe2(eventPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "the terminal's event pipe");
  }
  sessionFd = fd;
  restoreLength = 0;
  SetEmergencyProcedure(EmergencyStage::kUserTerminal, RestoreModesAtEnd);
  Install(SIGWINCH, OnResize);
  const sigset_t stops = StopSignalSet();
  for (int sig : kStopSignals) {
    stopTaken[sig] = TakesStop(sig);
    if (stopTaken[sig]) Install(sig, OnStop, &stops);
  }
  // A stop that comes while the program continues waits until the child and its job go on too.
  Install(SIGCONT, OnContinue, &stops);
}

TtySession::~TtySession() {
  RestoreModes();
  SetEmergencyProcedure(EmergencyStage::kUserTerminal, nullptr);
  Uninstall(SIGWINCH);
  for (int sig : kStopSignals) {
    if (stopTaken[sig]) Uninstall(sig);
  }
  Uninstall(SIGCONT);
  close(eventPipe[0]);
  close(eventPipe[1]);
  eventPipe[0] = eventPipe[1] = -1;
  sessionFd = -1;
}

TerminalSize TtySession::Size() const {
  winsize ws{};
  // A failed call or a zero dimension counts as 25 rows by 80 columns.
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {25, 80};
  return {ws.ws_row, ws.ws_col};
}

void TtySession::EnterRaw() {
  // A stop between the change and its note would leave the terminal raw for the shell. SIGTTOU
  // cannot wait: in the background the kernel's own must stop the program before the change is
  // made. So the change is noted as under way first, and made again when a stop gave the terminal
  // back meanwhile.
  const SignalsHeld held({SIGTSTP, SIGTTIN});
  termios raw = savedModes;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  do {
    rawActive = 3;
    tcsetattr(fd_, TCSAFLUSH, &raw);
  } while (rawActive != 3);
  rawActive = 1;
  raw_ = true;
}

void TtySession::LeaveRaw() {
  const SignalsHeld held({SIGTSTP, SIGTTIN});
  if (rawActive) tcsetattr(fd_, TCSADRAIN, &savedModes);
  rawActive = 0;
  raw_ = false;
}

void TtySession::SetRestoreText(std::string_view text) {
  const size_t n = std::min(text.size(), sizeof restoreText);
  // A signal during the copy finds length 0 and sends nothing, not a mix of old and new text.
  restoreLength = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(restoreText, text.data(), n);
  std::atomic_signal_fence(std::memory_order_release);
  restoreLength = static_cast<sig_atomic_t>(n);
}

void TtySession::Write(std::string_view bytes) const {
  WriteAll(fd_, bytes);  // false: the terminal is gone; nothing more can be shown
}

int TtySession::eventFd() const {
  return eventPipe[0];
}

TtySession::Events TtySession::TakeEvents() {
  char buffer[64];
  while (read(eventPipe[0], buffer, sizeof buffer) > 0) {
  }
  Events events;
  events.resized = pendingResize != 0;
  events.continued = pendingContinue != 0;
  pendingResize = 0;
  pendingContinue = 0;
  if (events.continued && rawActive == 2) EnterRaw();
  return events;
}

}  // namespace platform
