// cymbrel's command line: its options.
#pragma once

#include <optional>
#include <span>

namespace cymbrel {

// The exit code when the command line is done without running the screen tool (--help,
// --version, a refused argument); nothing when it is to run, as without arguments. `args` are the
// arguments after the program's name.
std::optional<int> RunCommandLine(std::span<char* const> args);

}  // namespace cymbrel
