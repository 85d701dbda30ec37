#include "platform/exec/pty_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/core/posix.h"
#include "platform/core/running_child.h"
#include "platform/core/session_members.h"
#include "platform/exec/loader.h"

namespace platform {
namespace {

constexpr int kReapPollMs = 10;

// Opens a new pseudo-terminal of rows x cols: its master, and the child's side. Returns 0 or the
// errno of the failure.
int OpenTerminal(int rows, int cols, int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return errno;
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    const int error = errno;
    close(master);
    return error;
  }
  slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    const int error = errno;
    close(master);
    return error;
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(slave, TIOCSWINSZ, &size);
  // Line editing in the child's cooked mode erases whole UTF-8 characters.
  termios modes{};
  if (tcgetattr(slave, &modes) == 0) {
    modes.c_iflag |= IUTF8;
    tcsetattr(slave, TCSANOW, &modes);
  }
  return 0;
}

constexpr int kMostDescriptors = 1024;

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeChild(int slave, char* const* args, char* const* envp, int errorFd) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(slave, STDERR_FILENO);
  if (slave > STDERR_FILENO) close(slave);
  // Nothing else of the program's reaches the child (the error pipe closes on exec). Kernels
  // before 5.11 lack the flag: close what a program of this size can have open instead.
  if (close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = STDERR_FILENO + 1; fd < kMostDescriptors; ++fd) {
      if (fd != errorFd) close(fd);
    }
  }
  // Ignored dispositions and blocked signals survive exec; a shell expects the defaults.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(args[0], args, envp);
  const int error = errno;
  ssize_t ignored = write(errorFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

std::vector<char*> PointersTo(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

PtyProcess::~PtyProcess() {
  if (pid_ > 0 || master_ >= 0 || session_ > 0) Finish();
}

Word PtyProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       int rows, int cols) {
  if (argv.empty() || argv[0].empty()) return kDosFileNotFound;
  // Built before fork: the child may not allocate.
  const std::vector<char*> args = PointersTo(argv);
  const std::vector<char*> envp = PointersTo(env);

  int slave = -1;
  if (const int error = OpenTerminal(rows, cols, master_, slave); error != 0) {
    master_ = -1;
    return DosErrorOf(error);
  }
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    const Word error = DosErrorOf(errno);
    close(slave);
    CloseMaster();
    return error;
  }
  pid_t pid = -1;
  int forkError = 0;
  {
    // No handler of the program's may run in the child before it has taken the defaults.
    const AllSignalsHeld held;
    pid = fork();
    if (pid == 0) BecomeChild(slave, args.data(), envp.data(), errorPipe[1]);
    forkError = errno;
    if (pid > 0) RegisterRunningChild({pid, master_, -1});
  }
  close(slave);  // the child's side: once the child lets go of it, the master reads as closed
  close(errorPipe[1]);
  if (pid < 0) {
    close(errorPipe[0]);
    CloseMaster();
    return DosErrorOf(forkError);
  }
  pid_ = pid;
  session_ = pid;

  // The pipe closes at a successful exec; otherwise it brings exec's errno.
  int execError = 0;
  ssize_t got;
  do {
    got = read(errorPipe[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  close(errorPipe[0]);
  if (got == static_cast<ssize_t>(sizeof execError)) {
    Finish();
    return DosErrorOf(execError);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return 0;
}

long PtyProcess::Read(char* buffer, std::size_t capacity) {
  if (master_ < 0) return kClosed;
  for (;;) {
    const ssize_t n = read(master_, buffer, capacity);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return kWouldBlock;
    return kClosed;  // EIO: the child's side has no holder left
  }
}

std::size_t PtyProcess::Write(std::string_view bytes) {
  if (master_ < 0) return bytes.size();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      return bytes.size();
    }
  }
  return done;
}

bool PtyProcess::Exited() {
  if (reaped_ || pid_ <= 0) return true;
  if (ReapRunningChild(pid_, false, waitStatus_)) {
    reaped_ = true;
    pid_ = -1;
  }
  return reaped_;
}

void PtyProcess::CloseMaster() {
  // The handler of an ending signal must not close the number again once it may be reused.
  if (pid_ > 0 && !reaped_) RegisterRunningChild({pid_, -1, -1});
  if (master_ >= 0) close(master_);
  master_ = -1;
}

int PtyProcess::Finish() {
  const pid_t pid = pid_;
  const bool running = pid > 0 && !Exited();
  CloseMaster();
  const pid_t session = session_;
  session_ = -1;
  if (session <= 0) return waitStatus_;
  // The hang-up sends SIGHUP to the child; one that ignores it, or has let go of its terminal, is
  // told directly, and so is everything still in the session it leads (its id): jobs it left in
  // the background are told nothing by the kernel. Whatever outlives the hang-up by long is
  // killed.
  if (running) {
    kill(-pid, SIGHUP);
    kill(pid, SIGHUP);
    kill(-pid, SIGCONT);
    kill(pid, SIGCONT);
  }
  HangUpSession(session);
  // Timed by the clock: a look through the session takes time of its own.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangUpGraceMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Exited() && SignalSessionMembers(session, 0) == 0) return waitStatus_;
    SleepMs(kReapPollMs);
  }
  if (!Exited()) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  }
  KillSession(session);
  if (!reaped_) {
    ReapRunningChild(pid, true, waitStatus_);
    pid_ = -1;
    reaped_ = true;
  }
  return waitStatus_;
}

}  // namespace platform
