#include "platform/files/redirection.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/console/critical_error.h"
#include "platform/console/inout.h"
#include "platform/console/keyboard.h"
#include "platform/console/long_work.h"
#include "platform/core/system.h"

namespace platform {
namespace {

constexpr std::string_view kOutputPrompt = "out> ";
constexpr std::string_view kWriteFault = "Write fault error writing file ";

// Identifies a file whatever name reaches it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino};
}

bool ClearNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The bytes ReadChar does not pass on as they are: line ends and the end of the text.
constexpr auto kNeedsTranslation = [] {
  std::array<bool, 256> table{};
  for (const char ch : {'\r', '\n', kEndOfLine, kEndOfText}) {
    table[static_cast<unsigned char>(ch)] = true;
  }
  return table;
}();

class FileInput final : public RedirectedInput {
 public:
  // size: the file's length when it is a regular file, else 0.
  FileInput(int fd, FileIdentity identity, std::uint64_t size)
      : fd_(fd),
        identity_(identity),
        block_(std::make_unique<char[]>(kRedirectionBlockSize)),
        progress_(size) {}
  ~FileInput() override { close(fd_); }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  char ReadChar() override {
    for (;;) {
      if (next_ == end_ && !Refill()) return kEndOfText;
      const char byte = block_[next_++];
      // The LF behind a CR or a 1EH byte belongs to that line end. It may only arrive with the
      // next block, so the pairing survives a refill.
      const bool pairedLf = byte == '\n' && lfEndsNothing_;
      lfEndsNothing_ = byte == '\r' || byte == kEndOfLine;
      if (pairedLf) continue;
      if (byte == '\r' || byte == '\n') return kEndOfLine;
      if (byte == kEndOfText) {
        ended_ = true;  // nothing after it is read
        next_ = end_;
        progress_.Finish();
      }
      return byte;
    }
  }

  Run ReadRunToEnd(char* into, std::size_t capacity) override {
    Run run{ReadRun(into, capacity), 0};
    // Short of the capacity, the run stopped at a byte ReadChar translates, or at the file's end.
    if (run.length < capacity) run.end = ReadChar();
    return run;
  }

  FileIdentity identity() const { return identity_; }
  int readError() const { return readError_; }

 private:
  // The plain characters of a run, without the line end or end of the text that stops it.
  std::size_t ReadRun(char* into, std::size_t capacity) {
    std::size_t copied = 0;
    while (copied < capacity) {
      if (next_ == end_ && !Refill()) break;
      if (lfEndsNothing_ && block_[next_] == '\n') {  // the LF of a line end already given
        lfEndsNothing_ = false;
        ++next_;
        continue;
      }
      const std::size_t limit = std::min(end_, next_ + (capacity - copied));
      const std::size_t plain = PlainUntil(next_, limit);
      if (plain == next_) break;
      std::memcpy(into + copied, block_.get() + next_, plain - next_);
      copied += plain - next_;
      next_ = plain;
      lfEndsNothing_ = false;
      if (plain < end_) break;  // a byte that ReadChar must see, or the run is complete
    }
    return copied;
  }

  // The first place from `from` that holds a byte needing translation, or `limit`. Bytes are
  // tested many at a time for a control byte (below 20H), as all four of them are; the table
  // decides only for the control bytes found.
  std::size_t PlainUntil(std::size_t from, std::size_t limit) const {
    const char* const bytes = block_.get();
    std::size_t at = from;
    while (at < limit) {
      const std::size_t control = NextControl(bytes, at, limit);
      if (control == limit) return limit;
      if (kNeedsTranslation[static_cast<unsigned char>(bytes[control])]) return control;
      at = control + 1;
    }
    return at;
  }

  // The first place from `at` that holds a byte below 20H, or `limit`.
  static std::size_t NextControl(const char* bytes, std::size_t at, std::size_t limit) {
#if defined(__SSE2__)
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    while (limit - at >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      // A byte is at most 1FH exactly when the unsigned minimum with 1FH is the byte itself.
      const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(chunk, highestControl), chunk);
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(isControl));
      if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
      at += 16;
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101;
      constexpr std::uint64_t kHighBits = 0x8080808080808080;
      while (limit - at >= sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        // The lowest byte flagged is the first one below 20H; higher flags may be false.
        const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighBits;
        if (control != 0) return at + static_cast<std::size_t>(std::countr_zero(control)) / 8;
        at += sizeof word;
      }
    }
#endif
    while (at < limit && static_cast<unsigned char>(bytes[at]) >= 0x20) ++at;
    return at;
  }

  bool Refill() {
    while (!ended_) {
      const ssize_t got = read(fd_, block_.get(), kRedirectionBlockSize);
      if (got > 0) {
        next_ = 0;
        end_ = static_cast<std::size_t>(got);
        bytesRead_ += static_cast<std::uint64_t>(got);
        // Once a block: a Ctrl-C typed meanwhile ends the program, a long reading shows how far
        // it has come.
        progress_.Step(bytesRead_);
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) readError_ = errno;
      ended_ = true;  // the end of the file; a read error ends the text as well
    }
    progress_.Finish();
    next_ = end_ = 0;
    return false;
  }

  int fd_;
  FileIdentity identity_;
  std::unique_ptr<char[]> block_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool lfEndsNothing_ = false;  // a CR or 1EH came last: an LF now is part of its line end
  bool ended_ = false;
  int readError_ = 0;
  std::uint64_t bytesRead_ = 0;
  ReadingProgress progress_;
};

// While it lives, a write to a pipe whose reader has gone fails with EPIPE instead of killing the
// program, so that it reaches the critical-error prompt like any other write fault.
class BrokenPipeAsFault {
 public:
  explicit BrokenPipeAsFault(bool active) : active_(active) {
    if (!active_) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~BrokenPipeAsFault() {
    if (active_) sigaction(SIGPIPE, &previous_, nullptr);
  }
  BrokenPipeAsFault(const BrokenPipeAsFault&) = delete;
  BrokenPipeAsFault& operator=(const BrokenPipeAsFault&) = delete;

 private:
  bool active_;
  struct sigaction previous_ {};
};

bool IsPipeOrSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// The output file as the handler of an ending signal sees it: what of the buffer is not yet
// written, [from, *end). Changed as a whole only: with the ending signals held, or, around a write
// to a pipe or a device (which may take long, so the signals are not held), marked as unknown.
struct EmergencyOutput {
  volatile sig_atomic_t fd = -1;
  volatile sig_atomic_t regular = 0;
  volatile sig_atomic_t writing = 0;  // a write to a pipe or device whose outcome is not booked
  std::atomic<char*> from = nullptr;
  std::atomic<std::atomic<char*>*> end = nullptr;
};
EmergencyOutput emergency;
static_assert(std::atomic<char*>::is_always_lock_free);

// Inside the signal handler: async-signal-safe calls only.
void WriteOutAtEnd() {
  const int fd = emergency.fd;
  if (fd < 0 || emergency.writing != 0) return;
  char* from = emergency.from.load(std::memory_order_relaxed);
  char* const end = emergency.end.load(std::memory_order_relaxed)->load(std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_acquire);
  // A reader that does not read must not keep the program from ending.
  if (emergency.regular == 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  while (from < end) {
    const ssize_t wrote = write(fd, from, static_cast<std::size_t>(end - from));
    if (wrote > 0) {
      from += wrote;
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // a full disk, an I/O error: what is left is lost
    }
  }
  emergency.fd = -1;
  close(fd);
}

// What a write fault does: asks the user at the critical-error prompt, or throws OutputFault.
enum class FaultPolicy { kAsk, kThrow };

class FileOutput final : public RedirectedOutput {
 public:
  FileOutput(int fd, std::string name, FaultPolicy faults = FaultPolicy::kAsk)
      : fd_(fd),
        name_(std::move(name)),
        faults_(faults),
        block_(std::make_unique<char[]>(kRedirectionBlockSize)),
        pipe_(IsPipeOrSocket(fd)),
        regular_(IsRegularFile(fd)) {
    free_ = block_.get();
    limit_ = block_.get() + kRedirectionBlockSize;
    SetEmergencyProcedure(EmergencyStage::kOutputFiles, WriteOutAtEnd);
    const EndingSignalsHeld held;
    emergency.regular = regular_ ? 1 : 0;
    emergency.writing = 0;
    emergency.from = block_.get();
    emergency.end = &free_;
    emergency.fd = fd_;
  }
  // Leaving by an exception: what is buffered is written out, but no question is asked.
  ~FileOutput() override {
    if (fd_ >= 0) Close(false);
  }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (free_ == limit_) WriteOut(true);
      char* const at = free_.load(std::memory_order_relaxed);
      const std::size_t room = std::min(static_cast<std::size_t>(limit_ - at), bytes.size());
      std::memcpy(at, bytes.data(), room);
      Filled(at + room);
      bytes.remove_prefix(room);
    }
  }

  // Forgets what is buffered, so that closing writes nothing more.
  void Drop() {
    const EndingSignalsHeld held;
    free_ = block_.get();
    written_ = 0;
    emergency.from = block_.get();
  }

  int fd() const { return fd_; }

  void Close(bool askOnFault) {
    WriteOut(askOnFault);
    {
      const EndingSignalsHeld held;
      emergency.fd = -1;
    }
    close(fd_);
    fd_ = -1;
  }

 private:
  // Writes the buffer out. A fault asks the user (Retry writes the rest again, Ignore and Fail
  // drop it, Abort ends the program); without asking, the rest is dropped.
  void WriteOut(bool askOnFault) {
    char* const base = block_.get();
    const std::size_t used = static_cast<std::size_t>(free_.load() - base);
    const BrokenPipeAsFault pipeGuard(pipe_ && used > written_);
    while (written_ < used) {
      const ssize_t wrote = WriteBooked(base + written_, used - written_);
      if (wrote > 0) {
        written_ += static_cast<std::size_t>(wrote);
        continue;
      }
      if (wrote < 0 && errno == EINTR) continue;
      if (!askOnFault) break;
      if (faults_ == FaultPolicy::kThrow) throw OutputFault(name_, wrote < 0 ? errno : EIO);
      const std::string message = std::string(kWriteFault) + name_;
      if (AskCriticalError(message) != CriticalAnswer::kRetry) break;
    }
    const EndingSignalsHeld held;
    free_ = base;
    written_ = 0;
    emergency.from = base;
  }

  // One write, and what it took booked for the handler of an ending signal in the same step.
  ssize_t WriteBooked(const char* bytes, std::size_t length) {
    if (!regular_) {
      emergency.writing = 1;
      const ssize_t wrote = write(fd_, bytes, length);
      const int error = errno;
      if (wrote > 0) emergency.from = const_cast<char*>(bytes) + wrote;
      emergency.writing = 0;
      errno = error;
      return wrote;
    }
    const EndingSignalsHeld held;
    const ssize_t wrote = write(fd_, bytes, length);
    const int error = errno;
    if (wrote > 0) emergency.from = const_cast<char*>(bytes) + wrote;
    errno = error;
    return wrote;
  }

  static bool IsRegularFile(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }

  int fd_;
  std::string name_;
  FaultPolicy faults_;
  std::unique_ptr<char[]> block_;
  // How much of the buffer's start is in the file already. Kept when Abort leaves in the middle
  // of a write-out, so the quiet one on the way out does not write those bytes a second time.
  std::size_t written_ = 0;
  bool pipe_;
  bool regular_;
};

std::unique_ptr<FileInput> input;
std::unique_ptr<FileOutput> output;

bool IsRedirectedInput(const struct stat& st) {
  return input != nullptr && input->identity() == IdentityOf(st);
}

// DOS's read-only attribute stops every writer, the superuser included.
bool IsReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

struct OpenedOutput {
  int fd = -1;
  OutputOpening why;  // when fd is -1
};

OpenedOutput Refused(OutputRefusal refusal, int error = 0) {
  return OpenedOutput{-1, OutputOpening{refusal, error}};
}

// The file of that name, ready to be written from its start; no descriptor when the name cannot
// be used, and why.
OpenedOutput OpenForOutput(const std::string& name) {
  if (name.empty()) return Refused(OutputRefusal::kCannotOpen, ENOENT);
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  int fd = open(name.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    if (ClearNonBlocking(fd)) return OpenedOutput{fd, {}};
    const int error = errno;
    close(fd);
    return Refused(OutputRefusal::kCannotOpen, error);
  }
  if (errno != EEXIST) return Refused(OutputRefusal::kCannotOpen, errno);
  // Not truncated on opening: whether it may be emptied is decided on the file itself, after
  // every path, hard link and symbolic link has been resolved to it.
  fd = open(name.c_str(), kFlags);
  if (fd < 0) return Refused(OutputRefusal::kCannotOpen, errno);
  struct stat st;
  OpenedOutput opened{fd, {}};
  if (fstat(fd, &st) != 0) {
    opened = Refused(OutputRefusal::kCannotOpen, errno);
  } else if (IsRedirectedInput(st)) {
    opened = Refused(OutputRefusal::kIsTheInput);
  } else if (IsReadOnlyFile(st)) {
    opened = Refused(OutputRefusal::kReadOnly);
  } else if ((S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) || !ClearNonBlocking(fd)) {
    opened = Refused(OutputRefusal::kCannotOpen, errno);
  }
  if (opened.fd < 0) close(fd);
  return opened;
}

void Echo(std::string_view text) {
  TerminalWriteString(text);
}

void EraseEchoed(std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) Echo("\b \b");
  name.clear();
}

// The name as typed at "out> ", or nothing after Esc.
std::optional<std::string> ReadOutputName() {
  std::string name;
  for (;;) {
    const PcKey key = TheKeyboard().ReadKey();
    const char ch = static_cast<char>(key.ascii);
    if (key.ascii == 0) continue;  // function and cursor keys edit nothing here
    if (ch == kEndOfLine) return name;
    if (ch == kEscape) {
      EraseEchoed(name);
      return std::nullopt;
    }
    if (ch == kBackspace) {
      if (!name.empty()) {
        name.pop_back();
        Echo("\b \b");
      }
    } else if (ch == kDelete) {
      EraseEchoed(name);
    } else if (key.ascii >= ' ' && name.size() < kOutputNameLength) {
      name.push_back(ch);
      Echo(std::string_view(&ch, 1));
    }
  }
}

// The open file as the redirected input; 0, or errno when it cannot be one (a directory).
int ReadAsInput(int fd) {
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!ClearNonBlocking(fd)) {
    error = errno;
  }
  if (error != 0) {
    close(fd);
    return error;
  }
  const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  input = std::make_unique<FileInput>(fd, IdentityOf(st), size);
  SetInputRedirection(input.get());
  return 0;
}

// Whether DiscardOutput may remove the output's file: it was opened by this path.
std::string removablePath;

void RedirectOutputTo(int fd, std::string name, FaultPolicy faults) {
  CloseOutput();
  output = std::make_unique<FileOutput>(fd, std::move(name), faults);
  SetOutputRedirection(output.get());
}

}  // namespace

bool RedirectInputFrom(std::string_view name) {
  return RedirectInputFromPath(name) == 0;
}

int RedirectInputFromPath(std::string_view path) {
  CloseInput();
  const std::string name(path);
  // Non-blocking only while opening, so that a FIFO without a writer cannot hang the program.
  const int fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  return ReadAsInput(fd);
}

int RedirectInputFromStandardInput() {
  CloseInput();
  const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  return ReadAsInput(fd);
}

int InputReadError() {
  return input != nullptr ? input->readError() : 0;
}

RedirectedInput::Run ReadTextRunToEnd(char* into, std::size_t capacity) {
  RedirectedInput* const from = CurrentInputRedirection();
  return from != nullptr ? from->ReadRunToEnd(into, capacity) : RedirectedInput::Run{};
}

bool OpenOutputWithPrompt(std::string_view defaultExtension) {
  for (;;) {
    TerminalWriteString(kOutputPrompt);
    std::optional<std::string> name = ReadOutputName();
    if (!name) {
      TerminalWriteLn();
      return false;
    }
    if (!name->empty() && name->back() == '.') name->append(defaultExtension);
    const int fd = OpenForOutput(*name).fd;
    TerminalWriteLn();
    if (fd >= 0) {
      RedirectOutputTo(fd, std::move(*name), FaultPolicy::kAsk);
      return true;
    }
  }
}

OutputOpening RedirectOutputToPath(std::string_view path) {
  std::string name(path);
  const OpenedOutput opened = OpenForOutput(name);
  if (opened.fd < 0) return opened.why;
  RedirectOutputTo(opened.fd, name, FaultPolicy::kThrow);
  removablePath = std::move(name);
  return {};
}

OutputOpening RedirectOutputToStandardOutput() {
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return {OutputRefusal::kCannotOpen, errno};
  struct stat st;
  if (fstat(fd, &st) == 0 && IsRedirectedInput(st)) {
    close(fd);
    return {OutputRefusal::kIsTheInput, 0};
  }
  RedirectOutputTo(fd, "standard output", FaultPolicy::kThrow);
  return {};
}

bool DiscardOutput() {
  SetOutputRedirection(nullptr);
  const std::unique_ptr<FileOutput> closing = std::move(output);
  const std::string path = std::exchange(removablePath, {});
  if (!closing) return false;
  closing->Drop();
  struct stat opened;
  struct stat named;
  // Only the file written, not one that has taken its name meanwhile.
  const bool same = !path.empty() && fstat(closing->fd(), &opened) == 0 &&
                    lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
                    IdentityOf(opened) == IdentityOf(named);
  closing->Close(false);
  return same && unlink(path.c_str()) == 0;
}

void CloseInput() {
  SetInputRedirection(nullptr);
  input.reset();
}

void CloseOutput() {
  SetOutputRedirection(nullptr);
  removablePath.clear();
  // Released however Close leaves (Abort at a write fault throws): then quietly.
  const std::unique_ptr<FileOutput> closing = std::move(output);
  if (closing) closing->Close(true);
}

RedirectionScope::~RedirectionScope() {
  CloseInput();
  SetOutputRedirection(nullptr);
  removablePath.clear();
  output.reset();
}

}  // namespace platform
