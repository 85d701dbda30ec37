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
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWideContinuation = 0xFFFFFFFFu;
// Grandchildren may keep the terminal open after the child exits; their output is not waited
// for longer than this once they fall silent.
constexpr int kDrainQuietMs = 200;
constexpr auto kDrainGuard = std::chrono::seconds(2);
// Caps each wait so the child's exit is noticed even where there is no pidfd to wake on it.
constexpr int kRecheckMs = 20;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "PtyScreen: " + what);
}

int MillisUntil(Clock::time_point deadline, int cap) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left < 0) return 0;
  return left < cap ? static_cast<int>(left) : cap;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int PaletteIndex(const VTermColor& color, bool isDefault) {
  if (isDefault) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return -2;
}

int DirectRgb(const VTermColor& color) {
  if (!VTERM_COLOR_IS_RGB(&color)) return -1;
  return (color.rgb.red << 16) | (color.rgb.green << 8) | color.rgb.blue;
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

void OnOutput(const char* bytes, size_t len, void* user) {
  // Queued, not written here: this runs inside vterm_input_write, where a blocking write to a
  // child that is itself blocked writing to us would deadlock.
  static_cast<std::string*>(user)->append(bytes, len);
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

const VTermScreenCallbacks& ScreenCallbacks() {
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &OnTermProp;
    return c;
  }();
  return callbacks;
}

VTermScreenCell GetCell(const VTermScreen* screen, int row, int col) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
  return cell;
}

}  // namespace

void PtyScreen::VTermDeleter::operator()(VTerm* vt) const {
  vterm_free(vt);
}

PtyScreen::Fd::~Fd() {
  Reset(-1);
}

void PtyScreen::Fd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

PtyScreen::PtyScreen(PtyOptions options) : rows_(options.rows), cols_(options.cols) {
  if (options.argv.empty()) throw std::invalid_argument("PtyScreen: empty argv");
  if (rows_ <= 0 || cols_ <= 0) throw std::invalid_argument("PtyScreen: bad screen size");

  vt_.reset(vterm_new(rows_, cols_));
  if (!vt_) throw std::runtime_error("PtyScreen: vterm_new failed");
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), &OnOutput, &pending_);
  screen_ = vterm_obtain_screen(vt_.get());
  state_ = vterm_obtain_state(vt_.get());
  // Programs that switch to the alternate screen and back on exit then leave the screen a user
  // would be left with.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &ScreenCallbacks(), &cursorVisible_);
  vterm_screen_reset(screen_, 1);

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
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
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
      vterm_input_write(vt_.get(), buf, static_cast<size_t>(n));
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
        for (int row = 0; row < rows_; ++row) {
          if (RowText(row).find(utf8) != std::string::npos) return true;
        }
        return false;
      },
      guard);
}

bool PtyScreen::WaitForRowText(int row, int col, std::string_view utf8,
                               std::chrono::milliseconds guard) {
  CheckCell(row, col);
  return WaitUntil([&] { return Text(row, col, cols_ - col).starts_with(utf8); }, guard);
}

bool PtyScreen::WaitForKeysRead(std::chrono::milliseconds guard) {
  const char* const name = ptsname(master_.get());
  if (name == nullptr) ThrowErrno("ptsname");
  const std::string slave = name;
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

void PtyScreen::CheckCell(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
    throw std::out_of_range("PtyScreen: cell (" + std::to_string(row) + "," + std::to_string(col) +
                            ") is off the " + std::to_string(rows_) + "x" + std::to_string(cols_) +
                            " screen");
  }
}

std::string PtyScreen::RowText(int row) const {
  return Text(row, 0, cols_);
}

std::string PtyScreen::Text(int row, int col, int len) const {
  CheckCell(row, col);
  if (len < 0 || col + len > cols_) {
    throw std::out_of_range("PtyScreen: " + std::to_string(len) + " cells from column " +
                            std::to_string(col) + " run off the screen");
  }
  std::string out;
  for (int c = col; c < col + len; ++c) {
    VTermScreenCell cell = GetCell(screen_, row, c);
    if (cell.chars[0] == kWideContinuation) continue;  // drawn by the cell to its left
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(out, cell.chars[i]);
    }
  }
  return out;
}

char32_t PtyScreen::CodePoint(int row, int col) const {
  CheckCell(row, col);
  uint32_t cp = GetCell(screen_, row, col).chars[0];
  if (cp == kWideContinuation) return 0;
  return cp == 0 ? U' ' : cp;
}

int PtyScreen::Foreground(int row, int col) const {
  CheckCell(row, col);
  VTermScreenCell cell = GetCell(screen_, row, col);
  return PaletteIndex(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

int PtyScreen::Background(int row, int col) const {
  CheckCell(row, col);
  VTermScreenCell cell = GetCell(screen_, row, col);
  return PaletteIndex(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

int PtyScreen::ForegroundRgb(int row, int col) const {
  CheckCell(row, col);
  const VTermScreenCell cell = GetCell(screen_, row, col);
  return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : DirectRgb(cell.fg);
}

int PtyScreen::BackgroundRgb(int row, int col) const {
  CheckCell(row, col);
  const VTermScreenCell cell = GetCell(screen_, row, col);
  return VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : DirectRgb(cell.bg);
}

bool PtyScreen::Bold(int row, int col) const {
  CheckCell(row, col);
  return GetCell(screen_, row, col).attrs.bold;
}

bool PtyScreen::Blink(int row, int col) const {
  CheckCell(row, col);
  return GetCell(screen_, row, col).attrs.blink;
}

bool PtyScreen::Reverse(int row, int col) const {
  CheckCell(row, col);
  return GetCell(screen_, row, col).attrs.reverse;
}

int PtyScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row;
}

int PtyScreen::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col;
}

std::string PtyScreen::Dump() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    std::string number = std::to_string(row);
    out += std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') + number + "|" +
           RowText(row) + "|\n";
  }
  out += "cursor at (" + std::to_string(CursorRow()) + "," + std::to_string(CursorCol()) + ")" +
         (cursorVisible_ ? "" : ", hidden") + "\n";
  return out;
}

void PtyScreen::Resize(int rows, int cols) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_.get(), TIOCSWINSZ, &ws) != 0) {
    throw std::runtime_error(std::string("TIOCSWINSZ: ") + std::strerror(errno));
  }
  vterm_set_size(vt_.get(), rows, cols);
  rows_ = rows;
  cols_ = cols;
}

bool PtyScreen::LineEditingOn() const {
  termios modes{};
  if (tcgetattr(master_.get(), &modes) != 0) return false;
  return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

}  // namespace testing_support
