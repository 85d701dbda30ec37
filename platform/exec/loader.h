// The Loader and the environment: child programs run while the caller waits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dos_errors.h"
#include "platform/core/pc.h"

namespace platform {

// A program that ran reports this plus its exit code.
constexpr Word kDosProgramRan = 0x8000;

// How a started child program gets the screen and the keyboard: zankit hands it the emulated PC
// screen through a pseudo-terminal; cymbrel hands it the user's terminal itself.
class ChildConsole {
 public:
  virtual ~ChildConsole() = default;
  // Starts the program (argv[0] is its path, already checked to be a runnable file) and waits
  // until it ends. Returns the status as ExecuteProgram reports it.
  virtual Word Run(const std::vector<std::string>& argv) = 0;
};
// What ChildConsoles report for a child that ran, from its wait status (a signal counts as 128
// plus its number); a start that failed reports DosErrorOf its errno.
Word StatusOfEndedChild(int waitStatus);

// Not owned; installed once by the program at start.
void InstallChildConsole(ChildConsole* console);

// The host's command interpreter ($SHELL, else /bin/sh) stands in for DOS's own,
// "c:\command.com" (any case).
std::string HostProgramFor(std::string_view dosProgram);

// Runs the program file with the argument string as its command line and the program's own
// environment, and waits until it ends. status: a DOS error code below 8000H when it could not be
// started, 8000H plus its exit code when it ran.
void ExecuteProgram(std::string_view program, std::string_view arguments, Word& status);

// DOS puts COMSPEC into the environment of every program it starts; this host does not. Gives
// the program's environment, and so its children's, COMSPEC=C:\COMMAND.COM (which HostProgramFor
// turns into the host's shell) when the host's environment has none. A COMSPEC that is set, even
// to the empty string, is kept as it is.
void StartDosEnvironment();

// The value of the environment variable (name matched exactly), cut to `capacity` characters;
// empty when it is not set.
std::string GetEnvironmentString(std::string_view name, std::size_t capacity);

}  // namespace platform
