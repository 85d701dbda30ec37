/*
 * Turns host errno values into DOS error codes, by a fixed mapping and, for path lookups, by a
 * second look at the file system, because ENOENT alone does not tell a missing file from a missing
 * directory.
 */
#include "platform/core/dos_errors.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Word DosErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
    case EAGAIN:
      return kDosNotEnoughMemory;
    case E2BIG:
      return kDosBadEnvironment;
    case ENOEXEC:
      return kDosInvalidFormat;
    default:
      return kDosAccessDenied;
  }
}

Word DosErrorOfPath(int error, const std::string& path) {
  if (error != ENOENT) return DosErrorOf(error);
  const auto slash = path.find_last_of('/');
  // A bare name is looked up in the current directory, so only the file can be missing.
  if (slash == std::string::npos) return kDosFileNotFound;
  // For "/x" the part before the slash would be empty, so the root is named outright.
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  return IsDirectory(directory) ? kDosFileNotFound : kDosPathNotFound;
}

}  // namespace platform
