// Preloaded into a program under test (LD_PRELOAD), this makes close() of the file named by
// CLOSE_FAILS_FOR report EIO after closing it, as NFS reports a write that failed on the server:
// the descriptor is gone, and only the error tells that the file's bytes are not all there. Every
// other close() is the system's own.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool IsTheFailingFile(int fd) {
  const char* const path = getenv("CLOSE_FAILS_FOR");
  struct stat named;
  struct stat open;
  return path != nullptr && stat(path, &named) == 0 && fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace

extern "C" int close(int fd) {
  const bool fails = IsTheFailingFile(fd);
  if (syscall(SYS_close, fd) != 0) return -1;
  if (!fails) return 0;
  errno = EIO;
  return -1;
}
