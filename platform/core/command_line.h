// What the kit's programs share about their command lines.
#pragma once

#include <string_view>

namespace platform {

// Exit code for a command line the program does not take.
constexpr int kExitUsage = 2;

// Writes "<program>: unknown option '<argument>'" (or "unexpected argument" for one that is no
// option) and "Try '<program> --help'." to standard error; returns kExitUsage.
int RefuseArgument(std::string_view program, std::string_view argument);

// Writes the text to standard output; returns 0, or 1 when it could not be written (a closed
// pipe, a full disk), after saying so on standard error.
int PrintText(std::string_view program, std::string_view text);

}  // namespace platform
