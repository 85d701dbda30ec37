// The program's end: EndProgram and the procedures that run before it.
#pragma once

#include <functional>

namespace platform {

// Thrown by EndProgram and caught by the program's main function, so that every scope on the way
// out unwinds (files are written out, the terminal is restored) before the process exits.
struct ProgramExit {
  int code;
};

// Ends the program with the exit code, closing any files still open.
[[noreturn]] void EndProgram(int code);

// Exit codes of the two programs.
constexpr int kExitNormal = 0;
constexpr int kExitBreak = 6;     // Ctrl-C or Ctrl-Break at a key wait
constexpr int kExitCritical = 8;  // Abort at the critical-error prompt

// Procedures run once at the end, in the reverse order of registration (files still open are
// written out and closed). Returns an id for RemoveTerminationProcedure.
int AddTerminationProcedure(std::function<void()> procedure);
void RemoveTerminationProcedure(int id);
void RunTerminationProcedures();

// Runs a program body: ProgramExit ends it with its code, termination procedures run either way.
int RunProgram(const std::function<void()>& body);

}  // namespace platform
