/*
 * Answers --help and --version and words the messages for a refused argument, a failed start and a
 * failed print. RunStandardOptions decides and passes on to PrintText or RefuseArgument. Each
 * function's result is an exit code, which a caller can hand straight on as the program's own.
 */
#include "platform/core/command_line.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/quoted_name.h"

namespace platform {

int RefuseArgument(std::string_view program, std::string_view argument) {
  // A lone "-" is an unexpected argument, while "-x" and "--" are unknown options. The size test
  // also keeps front() off an empty argument.
  const bool option = argument.size() > 1 && argument.front() == '-';
  const std::string message =
      std::string(program) + (option ? ": unknown option " : ": unexpected argument ") +
      QuotedName(argument) + "\nTry '" + std::string(program) + " --help'.\n";
  std::fputs(message.c_str(), stderr);
  return kExitUsage;
}

int ReportStartFailure(std::string_view program, int error) {
  std::string message = std::string(program) + ": cannot start: " + std::strerror(error);
  rlimit limit{};
  if (error == EMFILE && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    message += " (at most " + std::to_string(limit.rlim_cur) + " at once: ulimit -n)";
  }
  message += "\n";
  std::fputs(message.c_str(), stderr);
  return kExitCannotStart;
}

int PrintText(std::string_view program, std::string_view text) {
  // Standard output is buffered, so a full disk may show only at the flush; without it the failure
  // would go unreported.
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (written) return 0;
  const std::string message =
      std::string(program) + ": cannot write standard output: " + std::strerror(errno) + "\n";
  std::fputs(message.c_str(), stderr);
  return 1;
}

int RunStandardOptions(std::string_view program, std::string_view usage, std::string_view version,
                       std::span<char* const> args) {
  const std::string_view first = args[0];
  if (args.size() == 1 && first == "--help") return PrintText(program, usage);
  if (args.size() == 1 && first == "--version") return PrintText(program, version);
  // A second argument after --help or --version is as stray as any other.
  const bool known = first == "--help" || first == "--version";
  // A known option gets here only with two or more arguments, so args[1] exists: "--help x"
  // refuses "x", "x --help" refuses "x" too.
  return RefuseArgument(program, known ? std::string_view(args[1]) : first);
}

}  // namespace platform
