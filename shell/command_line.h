// zankit's command line: the options, and what runs without the full screen.
#pragma once

#include <optional>
#include <span>

namespace zankit {

// The exit code when the command line is done without the full screen (--help, --version, a
// refused argument); nothing when the full-screen program is to start, as without arguments.
// `args` are the arguments after the program's name.
std::optional<int> RunCommandLine(std::span<char* const> args);

// False, after saying why on standard error, when the terminal named by TERM cannot take the
// full screen: "dumb" moves no cursor. An unset TERM is taken as a capable terminal.
bool TerminalCanDrawScreen();

}  // namespace zankit
