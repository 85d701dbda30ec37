#include "platform/core/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

int RefuseArgument(std::string_view program, std::string_view argument) {
  const bool option = argument.size() > 1 && argument.front() == '-';
  const std::string message =
      std::string(program) + (option ? ": unknown option '" : ": unexpected argument '") +
      std::string(argument) + "'\nTry '" + std::string(program) + " --help'.\n";
  std::fputs(message.c_str(), stderr);
  return kExitUsage;
}

int PrintText(std::string_view program, std::string_view text) {
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (written) return 0;
  const std::string message =
      std::string(program) + ": cannot write standard output: " + std::strerror(errno) + "\n";
  std::fputs(message.c_str(), stderr);
  return 1;
}

}  // namespace platform
