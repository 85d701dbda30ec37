#include "platform/files/printer_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/console/long_work.h"
#include "platform/core/posix.h"
#include "platform/core/running_child.h"
#include "platform/core/system.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The slices a wait for the printer is cut into, so that a Ctrl-C typed meanwhile is seen.
constexpr int kWaitSliceMs = kWriteWaitSliceMs;

// The wait the job is in, shown to the user: each slice of a wait keeps it up to date.
WaitNote* shownWait = nullptr;

void BetweenWaits() {
  if (shownWait != nullptr) {
    shownWait->Tick();
  } else {
    EndOnTypedBreak();
  }
}

// While it lives, the job's waits are shown as printing on the device.
class ShownWait {
 public:
  explicit ShownWait(const std::string& deviceName)
      : note_("printing on " + deviceName), previous_(std::exchange(shownWait, &note_)) {}
  ~ShownWait() { shownWait = previous_; }
  ShownWait(const ShownWait&) = delete;
  ShownWait& operator=(const ShownWait&) = delete;

 private:
  WaitNote note_;
  WaitNote* previous_;
};

// fd is non-blocking, so a device that stops taking bytes costs at most the time allowed; the
// time is counted afresh for each block, so a slow printer that keeps taking bytes is no failure.
// False with errno set (ETIMEDOUT when the time ran out) when the printer takes no more.
bool SendAll(int fd, std::string_view bytes, int timeoutMs) {
  const BrokenPipeAsError guard;
  while (!bytes.empty()) {
    const std::string_view block = bytes.substr(0, PrintSpool::kBlockBytes);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!WriteAll(fd, block, deadline, BetweenWaits)) return false;
    bytes.remove_prefix(block.size());
  }
  return true;
}

// "30 s", "0.25 s": a time allowed, for the user.
std::string SecondsText(int ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

std::string TimedOut(int timeoutMs) {
  return "the job timed out after " + SecondsText(timeoutMs);
}

class ClosedOnLeaving {
 public:
  explicit ClosedOnLeaving(int fd) : fd_(fd) {}
  ~ClosedOnLeaving() { close(fd_); }
  ClosedOnLeaving(const ClosedOnLeaving&) = delete;
  ClosedOnLeaving& operator=(const ClosedOnLeaving&) = delete;

 private:
  int fd_;
};

// The read end of the pipe a job's command writes its standard error to, read whenever the job
// waits, so that the command never waits for the program to read it.
class CommandErrors {
 public:
  explicit CommandErrors(int fd) : fd_(fd) {}
  ~CommandErrors() { Close(); }
  CommandErrors(const CommandErrors&) = delete;
  CommandErrors& operator=(const CommandErrors&) = delete;

  // -1 once every writer has closed it.
  int fd() const { return fd_; }

  // Takes what is there without waiting; a bounded amount per call, so that a process the command
  // left behind that writes on and on cannot keep the program here.
  void Drain() {
    const int saved = errno;
    for (int read = 0; fd_ >= 0 && read < kMostReadsAtOnce; ++read) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got > 0) {
        tail_.Take(std::string_view(buffer_.data(), static_cast<std::size_t>(got)));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        Close();
      } else if (errno != EINTR) {
        break;
      }
    }
    errno = saved;
  }

  // Waits up to ms for something to read, or just waits once it is closed.
  void Await(int ms) {
    if (fd_ < 0) {
      SleepMs(ms);
      return;
    }
    pollfd readable{fd_, POLLIN, 0};
    poll(&readable, 1, ms);
    Drain();
  }

  const ErrorTail& tail() const { return tail_; }

 private:
  // A pipe's whole content at a read, a few times over at the most.
  static constexpr int kMostReadsAtOnce = 16;
  static constexpr std::size_t kReadBytes = 64 * 1024;

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int fd_;
  std::vector<char> buffer_ = std::vector<char>(kReadBytes);
  ErrorTail tail_;
};

// As SendAll, to a command's standard input, its standard error read meanwhile: a command that
// writes much there before it reads its input goes on.
bool SendToCommand(int fd, std::string_view bytes, int timeoutMs, CommandErrors& errors) {
  const BrokenPipeAsError guard;
  while (!bytes.empty()) {
    std::string_view block = bytes.substr(0, PrintSpool::kBlockBytes);
    bytes.remove_prefix(block.size());
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!block.empty()) {
      const ssize_t n = write(fd, block.data(), block.size());
      if (n > 0) {
        block.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
      BetweenWaits();
      const int remainingMs = RemainingMs(deadline);
      if (remainingMs == 0) {
        errno = ETIMEDOUT;
        return false;
      }
      pollfd ready[] = {{fd, POLLOUT, 0}, {errors.fd(), POLLIN, 0}};
      if (poll(ready, 2, std::min(remainingMs, kWaitSliceMs)) < 0 && errno != EINTR) return false;
      errors.Drain();
    }
  }
  return true;
}

// What the job's program starts with at its defaults, as the program changes them.
constexpr int kJobProgramDefaults[] = {SIGPIPE, SIGXFSZ};

// A print job's program, known to the handler of an ending signal while it runs, so that it never
// outlives the program; one that is left behind (Ctrl-C, Abort, an exception) is killed.
class JobProgram {
 public:
  JobProgram() = default;
  ~JobProgram() {
    if (pid_ > 0) Kill();
  }
  JobProgram(const JobProgram&) = delete;
  JobProgram& operator=(const JobProgram&) = delete;

  // Called with the signals held, right after the program has been started.
  void Started(pid_t pid) {
    pid_ = pid;
    RegisterRunningChild({pid, -1, -1});
  }

  // Waits for the program, reading its standard error meanwhile: its wait status, or none when
  // the time ran out and its whole process group was killed. Unless it took the whole job
  // (`taken`) and exited with 0, the job has failed: whatever it started in its process group
  // and left running (as a shell's background command) is ended with it, before the job is
  // asked about again; a job that printed leaves what its command started to the command.
  std::optional<int> Ended(Clock::time_point deadline, CommandErrors& errors, bool taken) {
    int pauseMs = 1;
    for (;;) {
      int status = 0;
      if (RunningChildEnded(pid_, status)) {
        errors.Drain();  // what it wrote last
        if (taken && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
          int reaped = 0;
          ReapRunningChild(pid_, true, reaped);
        } else {
          EndWhatTheChildLeft(pid_, BetweenWaits);
        }
        pid_ = -1;
        return status;
      }
      if (Clock::now() >= deadline) {
        Kill();
        errors.Drain();
        return std::nullopt;
      }
      BetweenWaits();
      errors.Await(std::min(pauseMs, RemainingMs(deadline)));
      pauseMs = std::min(pauseMs * 2, kWaitSliceMs);
    }
  }

 private:
  void Kill() {
    KillRunningChild(pid_);
    pid_ = -1;
  }

  pid_t pid_ = -1;
};

// The program that takes a command's or the queue's jobs, and how the user knows it.
struct JobCommand {
  std::string program;
  std::string option;
  std::string argument;
  bool searchPath;
  std::string shown;  // as ZANKIT_PRINTER gives it, or the queue's command
};

JobCommand CommandFor(const PrinterDestination& destination) {
  if (destination.kind == PrinterDestination::Kind::kCommand) {
    return {"/bin/sh", "-c", destination.target, false,
            "the command `|" + destination.target + "`"};
  }
  return {"lp", "-o", "raw", true, "the command `lp -o raw`"};
}

// Why a command's job failed, from how it ended (none: the time ran out) and the errno of a
// failed write (0 when its input took the whole job). How the command ended says most; a command
// that ended well without taking the whole job is told by the write.
std::string HowTheCommandFailed(const JobCommand& command, std::optional<int> status,
                                int writeError, int timeoutMs, bool saysWhy) {
  if (status && WIFEXITED(*status) && WEXITSTATUS(*status) != 0) {
    const int code = WEXITSTATUS(*status);
    const std::string why = command.shown + " exited with " + std::to_string(code);
    // The shell's own codes for a command it could not run, unless it said so itself; lp's codes
    // are lp's.
    const bool throughShell = !command.searchPath && !saysWhy;
    if (throughShell && code == 127) return why + " (command not found)";
    if (throughShell && code == 126) return why + " (command not executable)";
    return why;
  }
  if (status && WIFSIGNALED(*status)) {
    const int signal = WTERMSIG(*status);
    return command.shown + " was ended by signal " + std::to_string(signal) + " (" +
           strsignal(signal) + ")";
  }
  if (!status || writeError == ETIMEDOUT) return TimedOut(timeoutMs);
  if (writeError == EPIPE) return command.shown + " ended before it took the whole job";
  return command.shown + ": " + std::strerror(writeError);
}

// The same, with the last line the command wrote on its standard error ("lp: Error - No default
// destination."), which says best why.
std::string CommandFailure(const JobCommand& command, std::optional<int> status, int writeError,
                           int timeoutMs, const ErrorTail& errors) {
  const std::string said = errors.LastLine(!status || WIFSIGNALED(*status));
  const std::string how =
      HowTheCommandFailed(command, status, writeError, timeoutMs, !said.empty());
  return said.empty() ? how : how + ": " + said;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void ErrorTail::Take(std::string_view bytes) {
  if (bytes.size() >= kKeptBytes) {
    cut_ = cut_ || !kept_.empty() || bytes.size() > kKeptBytes;
    kept_.assign(bytes.substr(bytes.size() - kKeptBytes));
    return;
  }
  kept_.append(bytes);
  if (kept_.size() > kKeptBytes) {
    kept_.erase(0, kept_.size() - kKeptBytes);
    cut_ = true;
  }
}

std::string ErrorTail::LastLine(bool cutOff) const {
  std::string_view rest = kept_;
  if (cutOff && !rest.empty() && rest.back() != '\n' && rest.find('\n') != std::string_view::npos) {
    rest = rest.substr(0, rest.rfind('\n'));
  }
  while (!rest.empty()) {
    const std::size_t newline = rest.rfind('\n');
    const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = rest.substr(start);
    rest = rest.substr(0, newline == std::string_view::npos ? 0 : newline);
    if (start == 0 && cut_) {
      while (!line.empty() && IsContinuationByte(line.front())) line.remove_prefix(1);
    }
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (!line.empty()) return std::string(line);
  }
  return {};
}

PrinterDestination ParsePrinterDestination(const char* value) {
  PrinterDestination destination;
  if (value == nullptr || *value == '\0') return destination;
  const std::string_view text(value);
  if (text.front() == '|') {
    destination.kind = PrinterDestination::Kind::kCommand;
    destination.target = std::string(text.substr(1));
  } else {
    destination.kind = PrinterDestination::Kind::kPath;
    destination.target = std::string(text);
  }
  return destination;
}

PrinterDestination PrinterDestinationFromEnvironment() {
  return ParsePrinterDestination(std::getenv(kPrinterVariable));
}

PrintJob::PrintJob(PrinterDestination destination, std::string deviceName, int timeoutMs)
    : destination_(std::move(destination)),
      deviceName_(std::move(deviceName)),
      timeoutMs_(timeoutMs) {}

PrintJob::~PrintJob() {
  if (pathFd_ >= 0) close(pathFd_);
}

void PrintJob::Add(std::string_view bytes) {
  if (bytes.empty()) return;
  // Kept whatever happens to this try: a retry sends the whole job.
  spool_.Append(bytes);
  if (destination_.kind != PrinterDestination::Kind::kPath || failed_) return;
  const ShownWait shown(deviceName_);
  if (pathFd_ < 0 && !OpenPath()) {
    failed_ = true;
    return;
  }
  if (!SendAll(pathFd_, bytes, timeoutMs_)) {
    PathFailed(errno);
    AbandonPath();
    failed_ = true;
  }
}

bool PrintJob::Finish() {
  if (empty()) return true;
  const ShownWait shown(deviceName_);
  if (destination_.kind != PrinterDestination::Kind::kPath) return SendToProgram();
  if (!failed_ && !ClosePath()) failed_ = true;
  return !failed_;
}

bool PrintJob::SendAgain() {
  if (empty()) return true;
  const ShownWait shown(deviceName_);
  if (destination_.kind != PrinterDestination::Kind::kPath) return SendToProgram();
  return SendToPath();
}

bool PrintJob::OpenPath() {
  // No O_CREAT: a mistyped printer path must not turn into a new file. O_NONBLOCK: opening a
  // FIFO nobody reads fails at once instead of waiting for a reader.
  const int fd =
      open(destination_.target.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    struct stat fifo {};
    // Opened without waiting, a FIFO that no program reads fails with "No such device or address".
    if (error == ENXIO && stat(destination_.target.c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode)) {
      failure_ = destination_.target + ": no program reads this FIFO";
    } else {
      PathFailed(error);
    }
    return false;
  }
  // A terminal is no printer: the job's control codes, and a converted text's own escape
  // sequences, would drive it (set its title, its clipboard, its modes) instead of printing.
  // Nor is a pipe the program holds itself (/proc/self/fd/N of its event pipe): nobody would
  // print what went there, and the job would seem to have been printed.
  struct stat before {};
  const bool terminal = isatty(fd) == 1;
  const bool ownChannel = !terminal && IsTheProgramsOwnChannel(fd);
  if (terminal || ownChannel || fstat(fd, &before) != 0) {
    if (terminal) {
      failure_ = destination_.target + " is a terminal, not a printer";
    } else if (ownChannel) {
      failure_ = destination_.target + " is this program's own pipe, not a printer";
    } else {
      PathFailed(errno);
    }
    close(fd);
    return false;
  }
  pathFd_ = fd;
  pathIsRegular_ = S_ISREG(before.st_mode);
  pathSizeBefore_ = before.st_size;
  return true;
}

bool PrintJob::ClosePath() {
  if (pathFd_ < 0) return false;
  const bool closed = close(pathFd_) == 0;
  if (!closed) PathFailed(errno);
  pathFd_ = -1;
  return closed;
}

void PrintJob::AbandonPath() {
  // Retry sends the job again; a half-written copy in front of it would print twice.
  if (pathIsRegular_ && ftruncate(pathFd_, pathSizeBefore_) != 0) {
    // Nothing more can be done; the failure is reported either way.
  }
  close(pathFd_);
  pathFd_ = -1;
}

bool PrintJob::SendToPath() {
  if (pathFd_ >= 0) AbandonPath();
  if (!spool_.complete()) {
    KeepingFailed();
    return false;
  }
  int sendError = 0;
  failed_ = !OpenPath() || !spool_.Replay([&](std::string_view block) {
    if (SendAll(pathFd_, block, timeoutMs_)) return true;
    sendError = errno;
    return false;
  });
  if (failed_ && pathFd_ >= 0) {
    if (sendError != 0) {
      PathFailed(sendError);
    } else {
      KeepingFailed();
    }
  }
  if (failed_) {
    if (pathFd_ >= 0) AbandonPath();
    return false;
  }
  failed_ = !ClosePath();
  return !failed_;
}

// Starts the command with the job on its standard input, its output going nowhere and its
// standard error to a pipe of the program's.
bool PrintJob::SendToProgram() {
  if (!spool_.complete()) {
    KeepingFailed();
    return false;
  }
  JobCommand command = CommandFor(destination_);
  char* argv[] = {command.program.data(), command.option.data(), command.argument.data(), nullptr};

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    failure_ = std::string("cannot make a pipe for the job: ") + std::strerror(errno);
    return false;
  }
  const int readEnd = pipeFds[0];
  const int writeEnd = pipeFds[1];
  int errorFds[2];
  if (pipe2(errorFds, O_CLOEXEC) != 0) {
    failure_ = std::string("cannot make a pipe for the job: ") + std::strerror(errno);
    close(readEnd);
    close(writeEnd);
    return false;
  }
  CommandErrors errors(errorFds[0]);
  // Only the program's end waits for nothing; the command's writes wait for room, as anywhere.
  if (fcntl(errorFds[0], F_SETFL, O_NONBLOCK) != 0) {
    failure_ = std::string("cannot make a pipe for the job: ") + std::strerror(errno);
    close(errorFds[1]);
    close(readEnd);
    close(writeEnd);
    return false;
  }

  // A session of its own, without a controlling terminal, keeps it off the user's terminal: it
  // gets none of the terminal's signals, and /dev/tty does not open for it (ENXIO), so a command
  // that would ask there (a password) or draw there fails, and says so, instead of driving the
  // terminal under the program or being stopped for reading it. Its id names its process group
  // too, which lets a job that runs out of time be killed whole. SIGPIPE and SIGXFSZ start at
  // their defaults, as the program changes them. Its output goes nowhere; its standard error is
  // the program's to read.
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ChildStart start;
  start.argv = argv;
  start.searchPath = command.searchPath;
  start.group = ChildStart::Group::kOwnSession;
  start.input = readEnd;
  start.output = nowhere;
  start.errors = errorFds[1];
  start.defaults = kJobProgramDefaults;
  JobProgram program;
  StartedChild child;
  if (nowhere >= 0) {
    child = StartChild(start, [&](pid_t pid) { program.Started(pid); });
  } else {
    child.forkError = errno;
  }
  if (nowhere >= 0) close(nowhere);
  close(readEnd);
  close(errorFds[1]);
  if (child.pid <= 0) {
    close(writeEnd);
    const int error = child.execError != 0 ? child.execError : child.forkError;
    failure_ = command.searchPath && error == ENOENT
                   ? "`" + command.program + "` is not installed; install cups-client or set " +
                         kPrinterVariable
                   : "cannot start " + command.program + ": " + std::strerror(error);
    return false;
  }
  bool written;
  int writeError = 0;
  {
    // Closed however the writing is left: the end of its input.
    const ClosedOnLeaving closed(writeEnd);
    if (fcntl(writeEnd, F_SETFL, O_NONBLOCK) != 0) writeError = errno;
    written = writeError == 0 && spool_.Replay([&](std::string_view block) {
      if (SendToCommand(writeEnd, block, timeoutMs_, errors)) return true;
      writeError = errno;
      return false;
    });
  }
  const std::optional<int> status =
      program.Ended(Clock::now() + std::chrono::milliseconds(timeoutMs_), errors, written);
  if (written && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return true;
  if (!written && writeError == 0) {
    KeepingFailed();
  } else {
    failure_ = CommandFailure(command, status, writeError, timeoutMs_, errors.tail());
  }
  return false;
}

void PrintJob::PathFailed(int error) {
  failure_ = error == ETIMEDOUT ? destination_.target + ": " + TimedOut(timeoutMs_)
                                : destination_.target + ": " + std::strerror(error);
}

void PrintJob::KeepingFailed() {
  failure_ = "cannot keep the job in " + spool_.directory() + ": " + std::strerror(spool_.error());
}

bool DeliverPrintJob(const PrinterDestination& destination, std::string_view bytes, int timeoutMs) {
  PrintJob job(destination, "PRN", timeoutMs);
  job.Add(bytes);
  return job.Finish();
}

}  // namespace platform
