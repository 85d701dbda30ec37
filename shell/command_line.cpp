/*
 * Settles what a start of zankit does before any terminal is opened. main first hands its
 * arguments to RunCommandLine and ends with the exit code it gets; an empty result lets the start
 * go on to TerminalCanDrawScreen, where false makes main return 1. Because of that order, convert
 * and the options do not depend on the value of TERM.
 */
#include "shell/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "convert/convert_command.h"
#include "platform/core/command_line.h"

namespace zankit {
namespace {

constexpr std::string_view kProgram = "zankit";

// Carries its own line end. The number 1.2 also stands in the window title in
// screen/video_mode.cpp, so the two change together.
constexpr std::string_view kVersion = "zankit (ZANDORA-KIT) 1.2\n";

// The text starts right behind the opening parenthesis, so no empty line comes first. Inside it, a
// closing parenthesis directly followed by a double quote would end the raw string early.
constexpr std::string_view kUsage =
    R"(Usage: zankit
       zankit convert LANGUAGE TEXT [OUTPUT]
       zankit --help | --version

Without arguments zankit draws its 80x25 PC text screen on this terminal and
runs the screen, file and printer tools from its main menu. Its keys come from
the terminal, never from a redirected standard input. It needs a terminal of at
least 80x25 characters with cursor addressing, UTF-8 and 16 colours.

convert turns the text file TEXT into a program that prints it, byte for byte
as the file tool's Convert does. LANGUAGE is a letter of the language menu or
its name as the menu spells it, in any case, with blanks or hyphens or none:
m Modula-2, p Pascal, t Tiny Pascal, l Lisp, c C, q QuickBasic, g GW Basic,
d DOS batch file (also batch or bat); a part of two names (basic) is refused.
TEXT - reads standard input; OUTPUT - or none writes standard output; an
OUTPUT ending in a full stop gets the language's extension (WORK. gives
WORK.MOD). Both are host paths, not DOS names: PRN is a file named PRN here,
not the printer. The output is never the text file itself, nor a terminal: the
text's control bytes would drive it. -- ends the options, so that a name may
start with a hyphen: zankit convert c -- -notes.txt out.c

Options:
  --help      this text
  --version   the program's name and version

Environment:
  COMSPEC         the program the command shells run (c:\command.com: SHELL);
                  (unset: C:\COMMAND.COM, in the shells' environment too)
  SHELL           the host's shell (/bin/sh when unset)
  ZANKIT_PRINTER  where print jobs go: a device, a file or |command
                  (unset: the default queue, lp -o raw)
  COLORTERM       truecolor or 24bit: the PC's own colours in 24-bit colour
  TERM            "dumb" is refused: the screen needs cursor addressing

Exit status: 0 after n at the last question or a conversion done, 1 without a
usable terminal or when convert cannot read, create or write a file or refuses
its output, 2 for a wrong command line, 6 after Ctrl-C, 8 after Abort at a
critical error. A reader that stops early (| head) ends convert by SIGPIPE
(141 in the shell) without a word, as it ends cat.

The manual: man zankit
)";

}  // namespace

std::optional<int> RunCommandLine(std::span<char* const> args) {
  if (args.empty()) return std::nullopt;
  // Matched exactly, and as the first argument alone. For "convert c notes.txt out.c", subspan(1)
  // passes on c, notes.txt and out.c.
  if (std::string_view(args[0]) == "convert") return RunConvertCommand(args.subspan(1), kUsage);
  return platform::RunStandardOptions(kProgram, kUsage, kVersion, args);
}

bool TerminalCanDrawScreen() {
  const char* const term = std::getenv("TERM");
  // The null test has to come first: building a string_view from a null pointer is undefined. The
  // whole value must equal dumb, so a longer name that starts with it passes.
  if (term == nullptr || std::string_view(term) != "dumb") return true;
  std::fputs(
      "zankit: this terminal (TERM=dumb) cannot move its cursor; the full screen needs a "
      "terminal with cursor addressing\n",
      stderr);
  return false;
}

}  // namespace zankit
