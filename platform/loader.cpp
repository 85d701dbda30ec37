/*
 * Running a program only sets the status to kDosFileNotFound; an environment string is cut to
 * capacity characters, empty when unset.
 */
#include "platform/loader.h"

#include <cstdlib>
#include <string>

namespace platform {

void ExecuteProgram(std::string_view, std::string_view, Word& status) { status = kDosFileNotFound; }

std::string GetEnvironmentString(std::string_view name, std::size_t capacity) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return {};
  return std::string(value).substr(0, capacity);
}

}  // namespace platform
