// cymbrel: the screen tool as a stream program. Its text goes to standard output and its keys come
// from standard input, so both follow redirection: keys typed at a terminal are read in raw mode,
// without echo; keys from a file or a pipe are read as they are. When redirected keys run out
// before the answer n, the program ends with exit code 6, as Ctrl-C does, instead of waiting for
// keys that can never come. Clearing the screen and setting a video mode act on the user's
// terminal itself, also while standard output goes to a file.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>

#include "platform/console/keyboard.h"
#include "platform/console/long_work.h"
#include "platform/core/command_line.h"
#include "platform/core/system.h"
#include "platform/exec/direct_child.h"
#include "platform/video/stream_display.h"
#include "platform/video/tty.h"
#include "standalone/command_line.h"
#include "standalone/cymbrel.h"

namespace {

// The terminal the screen operations act on: the controlling terminal, else standard output when
// it is one, else none.
struct ScreenTerminal {
  ScreenTerminal() : fd(platform::OpenControllingTerminal()), owned(fd >= 0) {
    if (!owned) {
      openError = errno;
      fd = isatty(STDOUT_FILENO) == 1 ? STDOUT_FILENO : -1;
    }
  }
  ~ScreenTerminal() {
    if (owned) close(fd);
  }
  ScreenTerminal(const ScreenTerminal&) = delete;
  ScreenTerminal& operator=(const ScreenTerminal&) = delete;
  int fd;
  bool owned;
  int openError = 0;
};

constexpr const char* kProgram = "cymbrel";

void ReportOutputError(int error) {
  std::fprintf(stderr, "cymbrel: standard output: %s\n", std::strerror(error));
}

void ReportInputError(int error) {
  std::fprintf(stderr, "cymbrel: standard input: %s\n", std::strerror(error));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform;
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  if (const std::optional<int> done = cymbrel::RunCommandLine(args.subspan(argc > 0 ? 1 : 0))) {
    return *done;
  }
  // Standard output closed by whoever started the program: the first file opened would take its
  // place, and the text would go there.
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
    ReportOutputError(EBADF);
    return kExitOutputError;
  }
  // A reader of standard output that goes away must not kill the program with the terminal still
  // in raw mode: the display sees the broken pipe and ends the program the ordinary way. Ignored
  // before the handler of the ending signals is installed, which then keeps it ignored.
  signal(SIGPIPE, SIG_IGN);

  int code;
  int outputError;
  int inputError;
  {
    const ScreenTerminal screen;
    if (screen.openError == EMFILE || screen.openError == ENFILE) {
      return ReportStartFailure(kProgram, screen.openError);
    }
    std::optional<TtySession> tty;
    if (isatty(STDIN_FILENO) == 1) {
      try {
        tty.emplace(STDIN_FILENO);
      } catch (const std::system_error& failure) {
        return ReportStartFailure(kProgram, failure.code().value());
      }
      tty->EnterRaw();
    }

    FdByteSource keys(STDIN_FILENO);
    if (tty) {
      // After a stop and continue the terminal is put back into raw mode.
      keys.WatchEvents(tty->eventFd(), [&tty] { tty->TakeEvents(); });
    }
    Keyboard keyboard(&keys, false);
    InstallKeyboard(&keyboard);

    DirectChild child(tty ? &*tty : nullptr, screen.fd, &keys);
    InstallChildConsole(&child);

    {
      StreamDisplay display(STDOUT_FILENO, screen.fd, ColourModeFor(std::getenv("COLORTERM")));
      if (tty) {
        // A reader that stops reading keeps the keyboard working: Ctrl-C ends the program as at
        // a key wait, and the other keys wait for the next key read. Keys from a file or a pipe
        // leave the terminal's own Ctrl-C working, so a write may wait inside the system call.
        display.WaitForTextWith([](int fd) { AwaitOutput(fd, "standard output"); });
      }
      InstallDisplay(&display);
      code = RunProgram(cymbrel::RunCymbrel);
      // Written out before the terminal gets its modes back; nothing else is restored: the
      // colours and the cleared screen stay as the program left them.
      display.WriteOut();
      outputError = display.writeError();
    }
    // Redirected keys that ended by a failed read (a directory, an I/O error, a closed
    // descriptor) did not run out: the failure is named, not taken as the end of the keys. A
    // terminal that has gone ends the keys as before.
    inputError = tty ? 0 : keys.readError();
    InstallDisplay(nullptr);
    InstallChildConsole(nullptr);
    InstallKeyboard(nullptr);
  }
  // Closed and checked: a file system may report a write that failed only now (NFS does).
  if (outputError == 0 && close(STDOUT_FILENO) != 0 && errno != EINTR) outputError = errno;
  // The terminal has its modes back: the message stands on a line of its own.
  if (inputError != 0) {
    ReportInputError(inputError);
    if (code == kExitBreak) code = kExitInputError;
  }
  if (outputError != 0) {
    ReportOutputError(outputError);
    if (code == kExitNormal) code = outputError == EPIPE ? kExitBreak : kExitOutputError;
  }
  return code;
}
