#include "platform/exec/pty_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/running_child.h"
#include "platform/exec/loader.h"

namespace platform {
namespace {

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
  ChildStart start;
  start.argv = args.data();
  start.envp = envp.data();
  start.group = ChildStart::Group::kOwnSession;
  start.terminal = slave;
  start.closeOthers = true;
  start.everySignalDefault = true;  // a shell on a terminal of its own expects the defaults
  const StartedChild child = StartChild(start, [&](pid_t pid) {
    RegisterRunningChild({pid, master_, -1});
  });
  close(slave);  // the child's side: once the child lets go of it, the master reads as closed
  if (child.pid <= 0) {
    CloseMaster();
    return DosErrorOf(child.execError != 0 ? child.execError : child.forkError);
  }
  pid_ = child.pid;
  session_ = child.pid;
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
  HangUpAndAwait(running ? pid : -1, -1, session);
  if (!reaped_) {
    ReapRunningChild(pid, true, waitStatus_);
    pid_ = -1;
    reaped_ = true;
  }
  return waitStatus_;
}

}  // namespace platform
