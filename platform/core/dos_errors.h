// DOS error codes for what the host refused, as DOS's own file services report them.
#pragma once

#include <string>

#include "platform/core/pc.h"

namespace platform {

constexpr Word kDosFileNotFound = 2;
constexpr Word kDosPathNotFound = 3;
constexpr Word kDosAccessDenied = 5;

// The DOS error for an errno that looking up `path` gave: a missing file in an existing directory
// is 2, a missing or impassable directory on the way is 3, anything else is a refusal, 5.
Word DosErrorOfPath(int error, const std::string& path);

}  // namespace platform
