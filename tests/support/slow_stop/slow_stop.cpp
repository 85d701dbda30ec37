// A member of a job that is slow to stop, as a process in an uninterruptible wait (a slow disk) is,
// for tests that stop the job it belongs to:
//
//   slow_stop
//
// It holds SIGTSTP, as a program that does not act on it, and spends its time in vfork, whose
// caller waits without being interrupted until the child has ended: a SIGSTOP sent to it takes
// effect only then. The child moves into a process group of its own, which a stop of the job does
// not reach, and ends 300 ms after it has seen a SIGSTOP waiting for its parent, so that slow_stop
// stops then. (Until it has moved, it holds SIGTSTP too, and a SIGSTOP comes only a while after
// it.) It ends once its own parent has ended.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kPollMs = 2;
constexpr long kLateMs = 300;

void SleepMs(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Whether a SIGSTOP waits for the process `pid`, as its status in /proc shows (ShdPnd: the signals
// pending for the whole process, in hexadecimal).
bool StopWaitsFor(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4096];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  const char* const line = std::strstr(text, "\nShdPnd:");
  if (line == nullptr) return false;
  const unsigned long long pending = std::strtoull(line + 8, nullptr, 16);
  return ((pending >> (SIGSTOP - 1)) & 1U) != 0;
}

}  // namespace

int main() {
  const pid_t parent = getppid();
  const pid_t self = getpid();
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  while (getppid() == parent) {
    const pid_t child = vfork();
    if (child < 0) return 1;
    if (child == 0) {
      setpgid(0, 0);
      while (!StopWaitsFor(self) && kill(parent, 0) == 0) SleepMs(kPollMs);
      SleepMs(kLateMs);
      _exit(0);
    }
    waitpid(child, nullptr, 0);
  }
  return 0;
}
