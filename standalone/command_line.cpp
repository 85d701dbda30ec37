/*
 * Decides whether a start of cymbrel goes on to its menu. main calls RunCommandLine ahead of its
 * checks of standard output and the terminal, and returns the exit code it gets; an empty result
 * lets the start continue.
 */
#include "standalone/command_line.h"

#include <string_view>

#include "platform/core/command_line.h"

namespace cymbrel {
namespace {

constexpr std::string_view kProgram = "cymbrel";

// The same 1.1 stands in the menu box in screen/screen_menu_box.h.
constexpr std::string_view kVersion = "cymbrel (Screen Manipulator) 1.1\n";

// The statuses listed here are worked out in standalone/main.cpp, where a broken pipe turns a
// normal end into 6 and another write error turns it into 1.
constexpr std::string_view kUsage =
    R"(Usage: cymbrel
       cymbrel --help | --version

Without arguments cymbrel shows its maker's banner and then the screen tool's
menu: b sets a BIOS video mode, c the text colour, d runs a command shell.
Its text goes to standard output and its keys come from standard input, so
both may be redirected (cymbrel < keys > out.txt); clearing the screen and
setting a mode act on the terminal itself.

Options:
  --help      this text
  --version   the program's name and version

Environment:
  SHELL       the shell run for c:\command.com (/bin/sh when unset)
  COLORTERM   truecolor or 24bit: the PC's own colours in 24-bit colour

Exit status: 0 after n at "Try again (y/n)? -->"; 1 when a write to standard
output fails, said on standard error as in "cymbrel: standard output: No space
left on device", when redirected keys cannot be read ("cymbrel: standard
input: Is a directory"), or when too few file descriptors are left to start; 2
for a wrong command line; 6 after Ctrl-C, when the keys run out, or when nobody
reads standard output.

The manual: man cymbrel
)";

}  // namespace

std::optional<int> RunCommandLine(std::span<char* const> args) {
  if (args.empty()) return std::nullopt;
  return platform::RunStandardOptions(kProgram, kUsage, kVersion, args);
}

}  // namespace cymbrel
