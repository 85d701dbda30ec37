#include "tests/support/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Grandchildren may keep the terminal open after the child exits; their output is not waited
// for longer than this once they fall silent.
constexpr int kDrainQuietMs = 200;
constexpr auto kDrainGuard = std::chrono::seconds(2);
// Caps each wait so the child's exit is noticed even where there is no pidfd to wake on it.
constexpr int kRecheckMs = 20;

void CheckOptions(const PtyOptions& options) {
  if (options.argv.empty()) throw std::invalid_argument("PtyScreen: empty argv");
  if (options.rows <= 0 || options.cols <= 0) {
    throw std::invalid_argument("PtyScreen: bad screen size");
  }
}

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "PtyScreen: " + what);
}

int MillisUntil(Clock::time_point deadline, int cap) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left < 0) return 0;
  return left < cap ? static_cast<int>(left) : cap;
}

void SetEnv(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  const std::string prefix = name + "=";
  for (auto& entry : env) {
    if (entry.compare(0, prefix.size(), prefix) == 0) {
      entry = prefix + value;
      return;
    }
  }
  env.push_back(prefix + value);
}

void UnsetEnv(std::vector<std::string>& env, const std::string& name) {
  const std::string prefix = name + "=";
  std::erase_if(env,
                [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
}

// Resolved in the parent against the child's own PATH, so a missing program is an exception in
// the test rather than an exit code 127 it has to interpret.
std::string FindProgram(const std::string& name, const std::vector<std::string>& env) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const auto& entry : env) {
    if (entry.compare(0, 5, "PATH=") == 0) path = entry.substr(5);
  }
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string dir =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  throw std::runtime_error("PtyScreen: program not found on PATH: " + name);
}

struct ChildFailure {
  int stage;  // 0: chdir, 1: exec
  int error;
};

// Runs between fork and exec, so only async-signal-safe calls.
[[noreturn]] void ReportChildFailure(int fd, int stage) {
  ChildFailure failure{stage, errno};
  ssize_t ignored = write(fd, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

}  // namespace

PtyScreen::Fd::~Fd() {
  Reset(-1);
}

void PtyScreen::Fd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

PtyScreen::PtyScreen(PtyOptions options)
    : terminal_((CheckOptions(options), options.rows), options.cols) {
  if (options.answersQueries) {
    terminal_.SetReplySink([this](std::string_view reply) {
      // Queued, not written here: this runs inside Feed, where a blocking write to a child that
      // is itself blocked writing to us would deadlock.
      pending_.append(reply);
    });
  }
  Spawn(options);
}

void PtyScreen::Spawn(const PtyOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  SetEnv(env, "TERM", "xterm-256color");
  // The colours a program sends follow COLORTERM; the test's own terminal must not choose them.
  UnsetEnv(env, "COLORTERM");
  for (const auto& [name, value] : options.env) SetEnv(env, name, value);
  for (const auto& name : options.unsetEnv) UnsetEnv(env, name);
  const std::string program = FindProgram(options.argv[0], env);

  // Everything the child needs is built before fork, since the child may only make
  // async-signal-safe calls.
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

  // The child reports a failed chdir or exec through this pipe; a successful exec closes it.
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  Fd errRead, errWrite;
  errRead.Reset(errPipe[0]);
  errWrite.Reset(errPipe[1]);

  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(Rows());
  ws.ws_col = static_cast<unsigned short>(Cols());
  int master = -1;
  // forkpty gives the child its own session with the pty as controlling terminal, so it can open
  // /dev/tty and receives the terminal's signals.
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) ThrowErrno("forkpty");
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    struct termios tio;
    if (tcgetattr(STDIN_FILENO, &tio) == 0) {
      tio.c_iflag |= IUTF8;  // the emulator speaks UTF-8, so erase must remove whole characters
      tcsetattr(STDIN_FILENO, TCSANOW, &tio);
    }
    if (cwd && chdir(cwd) != 0) ReportChildFailure(errPipe[1], 0);
    execve(program.c_str(), argv.data(), envp.data());
    ReportChildFailure(errPipe[1], 1);
  }
  master_.Reset(master);
  pid_ = pid;
#ifdef SYS_pidfd_open
  // Lets a wait wake the moment the child exits; without it exit is seen at the next recheck.
  pidfd_.Reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#endif
  errWrite.Reset(-1);

  ChildFailure failure{};
  ssize_t n;
  do {
    n = read(errRead.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  int error = n < 0 ? errno : 0;
  int flags = fcntl(master, F_GETFL);
  if (n == 0 && (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0 ||
                 fcntl(master, F_SETFD, FD_CLOEXEC) != 0)) {
    error = errno;
  }
  if (n == 0 && error == 0) return;

  const bool childReported = n == static_cast<ssize_t>(sizeof failure);
  if (!childReported) kill(pid_, SIGKILL);  // else it has already exited
  Reap(true);
  if (childReported) {
    errno = failure.error;
    ThrowErrno(failure.stage == 0 ? "cannot enter " + options.cwd : "cannot exec " + program);
  }
  errno = error != 0 ? error : EIO;
  ThrowErrno("starting " + program);
}

PtyScreen::~PtyScreen() {
  if (pid_ > 0 && !reaped_) {
    // The whole group, so a shell's pipeline does not outlive the test.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(true);
  }
}

bool PtyScreen::Reap(bool block) {
  if (reaped_) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  reaped_ = true;
  pidfd_.Reset(-1);
  if (r == pid_ && WIFEXITED(status)) {
    exitCode_ = WEXITSTATUS(status);
  } else if (r == pid_ && WIFSIGNALED(status)) {
    exitCode_ = 128 + WTERMSIG(status);
  }
  return true;
}

void PtyScreen::ReadAvailable(bool* gotBytes) {
  char buf[16384];
  // Bounded, so a child that never stops writing cannot keep a wait past its guard.
  for (int chunk = 0; chunk < 64; ++chunk) {
    ssize_t n = read(master_.get(), buf, sizeof buf);
    if (n > 0) {
      *gotBytes = true;
      raw_.append(buf, static_cast<size_t>(n));
      terminal_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      FlushPending();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // 0 or EIO: every descriptor of the child's side is closed and its output fully read.
    if (n == 0 || errno == EIO) {
      outputClosed_ = true;
      return;
    }
    ThrowErrno("read from terminal");
  }
}

void PtyScreen::FlushPending() {
  while (!pending_.empty()) {
    ssize_t n = write(master_.get(), pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      inputClosed_ = true;
      pending_.clear();
      return;
    }
  }
}

bool PtyScreen::Pump(int timeoutMs) {
  FlushPending();
  pollfd fds[2];
  nfds_t count = 0;
  int masterIndex = -1, pidIndex = -1;
  if (!outputClosed_) {
    masterIndex = static_cast<int>(count);
    fds[count++] = {master_.get(), static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)),
                    0};
  }
  if (!reaped_ && pidfd_.get() >= 0) {
    pidIndex = static_cast<int>(count);
    fds[count++] = {pidfd_.get(), POLLIN, 0};
  }
  int r = poll(count ? fds : nullptr, count, timeoutMs);
  if (r < 0) {
    if (errno == EINTR) return false;
    ThrowErrno("poll");
  }
  bool gotBytes = false;
  if (masterIndex >= 0) {
    short revents = fds[masterIndex].revents;
    if (revents & (POLLIN | POLLHUP | POLLERR)) ReadAvailable(&gotBytes);
    if (revents & POLLOUT) FlushPending();
  }
  // Reaped here, or the readable pidfd would turn every later wait into a busy loop.
  if (pidIndex >= 0 && fds[pidIndex].revents) Reap(false);
  return gotBytes;
}

void PtyScreen::Drain() {
  const auto deadline = Clock::now() + kDrainGuard;
  while (!outputClosed_ && Clock::now() < deadline) {
    if (!Pump(MillisUntil(deadline, kDrainQuietMs))) break;
  }
}

void PtyScreen::Type(std::string_view bytes) {
  if (inputClosed_) throw std::runtime_error("PtyScreen: the child's terminal is closed");
  pending_.append(bytes);
  const auto deadline = Clock::now() + kGuard;
  for (;;) {
    FlushPending();
    if (inputClosed_) throw std::runtime_error("PtyScreen: the child's terminal is closed");
    if (pending_.empty()) return;
    if (Clock::now() >= deadline) {
      throw std::runtime_error("PtyScreen: the child stopped reading its keyboard\n" + Dump());
    }
    // Reading meanwhile, since a child blocked on writing its output will not read its input.
    Pump(MillisUntil(deadline, kRecheckMs));
  }
}

bool PtyScreen::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds guard) {
  const auto deadline = Clock::now() + guard;
  Pump(0);
  for (;;) {
    if (pred()) return true;
    if (Clock::now() >= deadline) return false;
    Pump(MillisUntil(deadline, kRecheckMs));
  }
}

bool PtyScreen::WaitForText(std::string_view utf8, std::chrono::milliseconds guard) {
  return WaitUntil(
      [&] {
        for (int row = 0; row < Rows(); ++row) {
          if (RowText(row).find(utf8) != std::string::npos) return true;
        }
        return false;
      },
      guard);
}

bool PtyScreen::WaitForRowText(int row, int col, std::string_view utf8,
                               std::chrono::milliseconds guard) {
  CodePoint(row, col);  // throws at once for a cell off the screen
  return WaitUntil([&] { return Text(row, col, Cols() - col).starts_with(utf8); }, guard);
}

std::string PtyScreen::TerminalName() const {
  const char* const name = ptsname(master_.get());
  if (name == nullptr) ThrowErrno("ptsname");
  return name;
}

bool PtyScreen::WaitForKeysRead(std::chrono::milliseconds guard) {
  const std::string slave = TerminalName();
  auto queueEmpty = [&] {
    if (!pending_.empty()) return false;
    // Opened for the question only: held open, it would keep the terminal from closing when the
    // child ends.
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return outputClosed_;
    int queued = 0;
    const bool empty = ioctl(fd, FIONREAD, &queued) == 0 && queued == 0;
    close(fd);
    return empty;
  };
  // The kernel hands typed bytes on to the child's side a moment after they are written, so an
  // empty queue counts only when it is still empty a while later.
  constexpr auto kStable = std::chrono::milliseconds(50);
  const auto deadline = Clock::now() + guard;
  auto emptySince = Clock::time_point::max();
  for (;;) {
    const auto now = Clock::now();
    if (!queueEmpty()) {
      emptySince = Clock::time_point::max();
    } else if (emptySince == Clock::time_point::max()) {
      emptySince = now;
    } else if (now - emptySince >= kStable) {
      return true;
    }
    if (now >= deadline) return false;
    Pump(MillisUntil(deadline, kRecheckMs));
  }
}

bool PtyScreen::Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds guard) {
  const auto deadline = Clock::now() + guard;
  auto quietUntil = Clock::now() + quiet;
  Pump(0);
  for (;;) {
    if (outputClosed_) return true;
    auto now = Clock::now();
    if (now >= quietUntil) return true;
    if (now >= deadline) return false;
    if (Pump(MillisUntil(std::min(quietUntil, deadline), static_cast<int>(quiet.count()) + 1))) {
      quietUntil = Clock::now() + quiet;
    }
  }
}

bool PtyScreen::Exited() {
  if (!reaped_) {
    Pump(0);
    if (!Reap(false)) return false;
  }
  if (!drained_) {
    Drain();
    drained_ = true;
  }
  return true;
}

int PtyScreen::WaitExit(std::chrono::milliseconds guard) {
  const auto deadline = Clock::now() + guard;
  for (;;) {
    if (Exited()) return exitCode_;
    if (Clock::now() >= deadline) return -1;
    Pump(MillisUntil(deadline, kRecheckMs));
  }
}

void PtyScreen::Resize(int rows, int cols) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_.get(), TIOCSWINSZ, &ws) != 0) {
    throw std::runtime_error(std::string("TIOCSWINSZ: ") + std::strerror(errno));
  }
  terminal_.Resize(rows, cols);
}

bool PtyScreen::LineEditingOn() const {
  termios modes{};
  if (tcgetattr(master_.get(), &modes) != 0) return false;
  return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

std::size_t Count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

bool WaitForCount(PtyScreen& term, std::string_view text, std::size_t times,
                  std::chrono::milliseconds guard) {
  return term.WaitUntil([&] { return Count(term.RawOutput(), text) >= times; }, guard);
}

}  // namespace testing_support
