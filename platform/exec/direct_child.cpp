#include "platform/exec/direct_child.h"

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/console/cursor_report.h"
#include "platform/core/posix.h"
#include "platform/core/running_child.h"
#include "platform/core/system.h"
#include "platform/exec/loader.h"
#include "platform/video/ansi.h"
#include "platform/video/display.h"

namespace platform {
namespace {

// An interactive shell with job control moves itself into a process group of its own and gives
// that group the terminal; it hands the terminal back when it exits normally, but not when it is
// killed. Without the terminal the program would be stopped at its next key read; in the
// background of the user's shell, it leaves the terminal to that shell until `fg`.
void TakeForegroundAfterChild(int terminalFd) {
  if (tcgetpgrp(terminalFd) == getpgrp()) return;
  const SignalsIgnored fromTheBackground({SIGTTOU});
  TakeBackForeground(terminalFd);
}

// What a child may leave behind on the terminal and the program's text would suffer from: its
// colours, a screen of its own, a hidden cursor, autowrap off, a scroll region, cursor and keypad
// keys in application mode, insert mode, mouse, paste and focus reports, another character set,
// a title of its own. Leaving the alternate screen restores the cursor saved on entering it;
// saving the cursor first makes that restore a no-op on the normal screen, so the text continues
// where the child left the cursor. The scroll region's reset homes the cursor, hence the save and
// restore around it; the whole screen as the region also makes an origin mode the child set
// address the screen as without it (turning that mode off homes the cursor, and the cursor
// restore would turn it on again: see TurnOffOriginMode). The title the child found was pushed
// before it started (see kTerminalBeforeChild). Each of these is a no-op on a terminal the child
// left as it found it.
constexpr std::string_view kTerminalAfterChild =
    "\0337\x1b[?1049l"  // the normal screen, with the cursor it had there
    "\0337\x1b[r\0338"  // the whole screen scrolls again
    "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1l\x1b>"
    "\x1b[4l"                                       // characters replace, not insert
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l"  // no mouse reports
    "\x1b[?2004l\x1b[?1004l"                        // no bracketed paste, no focus reports
    "\x1b(B\x0f"                                    // the ASCII character set
    "\x1b[23;0t";                                   // the title from before the child

// The title (window and icon) is pushed on the terminal's own stack before the child starts and
// popped after it: a title cannot be read back portably. A terminal without the stack ignores both.
constexpr std::string_view kTerminalBeforeChild = "\x1b[22;0t";

// Origin mode, which kTerminalAfterChild leaves as the child left it, is turned off with the cursor
// kept where it stands: the terminal is asked where that is (with the whole screen as the scroll
// region its answer is the same with the mode on and off), and after the mode's reset, which homes
// the cursor, it goes back there. It is saved again, so that a later restore does not bring the
// mode back. A terminal that does not answer in time keeps the mode; its addressing is as without
// it while the whole screen scrolls. The terminal must be in raw mode, with keys reading it.
void TurnOffOriginMode(int terminalFd, FdByteSource& keys) {
  const std::optional<ReportedCursor> at = AskCursorPosition(terminalFd, keys);
  if (!at) return;
  WriteAll(terminalFd, "\x1b[?6l" + Csi(at->row, at->col, 'H') + "\0337");
}

// The two descriptors are the same terminal: what is asked on one is answered on the other. The
// controlling terminal opened as /dev/tty is a device of its own, so being the session's
// controlling terminal counts too.
bool SameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0 || !S_ISCHR(first.st_mode) ||
      !S_ISCHR(second.st_mode)) {
    return false;
  }
  if (first.st_rdev == second.st_rdev) return true;
  const pid_t session = getsid(0);
  return session > 0 && tcgetsid(a) == session && tcgetsid(b) == session;
}

// The keys the program ignores while the child runs, and what it changes for its writes, start at
// their defaults in the child, as a shell expects them.
constexpr int kChildDefaults[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ};

}  // namespace

Word DirectChild::Run(const std::vector<std::string>& argv) {
  if (argv.empty()) return kDosFileNotFound;
  // Built before fork: the child may only make async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // What the program wrote stands before whatever the child writes.
  TheDisplay().Flush();
  const bool wasRaw = keys_ != nullptr && keys_->raw();
  if (wasRaw) keys_->LeaveRaw();
  const bool hadForeground = terminalFd_ >= 0 && tcgetpgrp(terminalFd_) == getpgrp();
  termios modesBefore{};
  const bool haveModes = terminalFd_ >= 0 && tcgetattr(terminalFd_, &modesBefore) == 0;
  if (haveModes && hadForeground) WriteAll(terminalFd_, kTerminalBeforeChild);

  Word status = kDosNotEnoughMemory;
  {
    // While the child runs, Ctrl-C and Ctrl-\ at the terminal are the child's business: the
    // program must neither end nor leave the terminal in a state the child did not choose.
    const SignalsIgnored childsKeys({SIGINT, SIGQUIT});
    ChildStart start;
    start.argv = args.data();
    start.defaults = kChildDefaults;
    const StartedChild child = StartChild(start, [&](pid_t pid) {
      RegisterRunningChild({pid, -1, hadForeground ? terminalFd_ : -1}, kTerminalAfterChild);
    });
    int waitStatus = 0;
    if (child.execError != 0) {
      status = DosErrorOf(child.execError);
    } else if (child.pid > 0 && ReapRunningChild(child.pid, true, waitStatus)) {
      status = StatusOfEndedChild(waitStatus);
    }
  }

  if (hadForeground) TakeForegroundAfterChild(terminalFd_);
  // A child that was killed, or just ended, may have left the terminal as it was using it.
  if (haveModes && tcgetpgrp(terminalFd_) == getpgrp()) {
    tcsetattr(terminalFd_, TCSADRAIN, &modesBefore);
    WriteAll(terminalFd_, kTerminalAfterChild);
    if (wasRaw && keyBytes_ != nullptr && SameTerminal(keyBytes_->fd(), terminalFd_)) {
      keys_->EnterRaw();
      TurnOffOriginMode(terminalFd_, *keyBytes_);
    }
    TheDisplay().ChildEnded();
  }
  if (wasRaw && !keys_->raw()) keys_->EnterRaw();
  return status;
}

}  // namespace platform
