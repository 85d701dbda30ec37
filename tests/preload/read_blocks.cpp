// Preloaded into a program under test (LD_PRELOAD), this makes read() of the file named by
// READ_BLOCKS_FOR give its first READ_BLOCKS_AFTER bytes (0 when unset) and then block for good,
// as a read of a stalled network or FUSE file system does: poll() still says the file is readable,
// and no signal the program handles ends the wait, since the kernel waits for the file system's
// answer. Only a signal whose default action ends the process would; the stand-in holds every
// signal instead, so a read the program makes in its own thread never returns. Every other read()
// is the system's own. When READ_BLOCKS_SAYS names a path, a file of that name is made as the
// read starts to block, so that a test knows the program has got there.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool IsTheBlockingFile(int fd) {
  const char* const path = getenv("READ_BLOCKS_FOR");
  struct stat named;
  struct stat open;
  return path != nullptr && stat(path, &named) == 0 && fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

[[noreturn]] void BlockForGood() {
  if (const char* const says = getenv("READ_BLOCKS_SAYS")) {
    const int fd = open(says, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) syscall(SYS_close, fd);
  }
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) pause();
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (!IsTheBlockingFile(fd)) return syscall(SYS_read, fd, buffer, count);
  const char* const after = getenv("READ_BLOCKS_AFTER");
  const off_t given = after != nullptr ? static_cast<off_t>(atoll(after)) : 0;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at >= given) BlockForGood();
  const size_t left = static_cast<size_t>(given - at);
  return syscall(SYS_read, fd, buffer, count < left ? count : left);
}
