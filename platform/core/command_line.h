// What the kit's programs share about their command lines.
#pragma once

#include <span>
#include <string_view>

namespace platform {

// Exit code for a command line the program does not take.
constexpr int kExitUsage = 2;

// Writes "<program>: unknown option '<argument>'" (or "unexpected argument" for one that is no
// option; the argument as QuotedName shows it) and "Try '<program> --help'." to standard error;
// returns kExitUsage.
int RefuseArgument(std::string_view program, std::string_view argument);

// The options every program of the kit takes, for a non-empty `args` (the arguments after the
// program's name): --help alone prints `usage`, --version alone prints `version`, and anything
// else is refused as RefuseArgument does. Returns the exit code.
int RunStandardOptions(std::string_view program, std::string_view usage, std::string_view version,
                       std::span<char* const> args);

// Exit code for a program that cannot start: no terminal to draw on, too few descriptors.
constexpr int kExitCannotStart = 1;

// Writes "<program>: cannot start: <reason>" to standard error, the reason being the error's
// text, and the process's limit of open files when it is too few descriptors; returns
// kExitCannotStart.
int ReportStartFailure(std::string_view program, int error);

// Writes the text to standard output; returns 0, or 1 when it could not be written (a closed
// pipe, a full disk), after saying so on standard error.
int PrintText(std::string_view program, std::string_view text);

}  // namespace platform
