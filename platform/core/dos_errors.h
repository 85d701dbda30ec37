// DOS error codes as DOS's own services report them, and the one mapping of host errors to them.
#pragma once

#include <string>

#include "platform/core/pc.h"

namespace platform {

constexpr Word kDosInvalidFunction = 1;
constexpr Word kDosFileNotFound = 2;
constexpr Word kDosPathNotFound = 3;
constexpr Word kDosTooManyOpenFiles = 4;
constexpr Word kDosAccessDenied = 5;
constexpr Word kDosInvalidHandle = 6;
constexpr Word kDosNotEnoughMemory = 8;
constexpr Word kDosBadEnvironment = 10;
constexpr Word kDosInvalidFormat = 11;

// The DOS error for an errno: a missing file 2, a missing or impassable directory 3, too many
// open files 4, a bad descriptor 6, no memory or no process left 8, an argument list too long 10,
// a file that is no program 11; anything else is a refusal, 5.
Word DosErrorOf(int error);

// As DosErrorOf, for an errno that looking up `path` gave: a missing file is 2 only in an
// existing directory, and 3 when the directory on the way is missing.
Word DosErrorOfPath(int error, const std::string& path);

}  // namespace platform
