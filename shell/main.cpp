// zankit: the combined screen, file and printer tool, on the user's terminal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <system_error>

#include "platform/console/keyboard.h"
#include "platform/core/command_line.h"
#include "platform/core/system.h"
#include "platform/exec/loader.h"
#include "platform/exec/pty_child.h"
#include "platform/video/pc_screen.h"
#include "platform/video/terminal_presenter.h"
#include "platform/video/tty.h"
#include "shell/command_line.h"
#include "shell/globals.h"
#include "shell/tool_shell.h"

int main(int argc, char** argv) {
  using namespace platform;
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  if (const std::optional<int> done = zankit::RunCommandLine(args.subspan(argc > 0 ? 1 : 0))) {
    return *done;
  }
  if (!zankit::TerminalCanDrawScreen()) return 1;
  const int ttyFd = OpenControllingTerminal();
  if (ttyFd < 0 && (errno == EMFILE || errno == ENFILE)) return ReportStartFailure("zankit", errno);
  if (ttyFd < 0 || isatty(ttyFd) != 1) {
    std::fputs("zankit: this program draws a full screen and needs a terminal\n", stderr);
    return 1;
  }
  StartDosEnvironment();
  int code = 0;
  {
    std::optional<TtySession> session;
    try {
      session.emplace(ttyFd);
    } catch (const std::system_error& failure) {
      close(ttyFd);
      return ReportStartFailure("zankit", failure.code().value());
    }
    TtySession& tty = *session;
    tty.EnterRaw();
    TerminalPresenter presenter(tty, ColourModeFor(std::getenv("COLORTERM")));
    PcScreen screen;
    screen.SetPresenter(&presenter);
    InstallScreen(&screen);

    FdByteSource keys(ttyFd);
    keys.WatchEvents(tty.eventFd(), [&] {
      const TtySession::Events events = tty.TakeEvents();
      if (events.resized || events.continued) presenter.Repaint();
    });
    Keyboard keyboard(&keys, false);
    // Typed blind, a key could change a file unseen; so could one typed into a command shell.
    const auto unseen = [&presenter] { return presenter.ShowsSizeMessage(); };
    keyboard.DropKeysWhile(unseen);
    InstallKeyboard(&keyboard);
    // Child programs draw into the main window through a terminal emulator; SIGWINCH and SIGCONT
    // still repaint while one runs, since its keys come through the same source.
    PtyChildConsole childConsole(screen, keyboard.source(), zankit::kMainWindowInside);
    childConsole.DropKeysWhile(unseen);
    InstallChildConsole(&childConsole);

    code = RunProgram(zankit::RunToolShell);
    screen.Flush();
  }
  close(ttyFd);
  return code;
}
