#include "platform/files/redirection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/console/critical_error.h"
#include "platform/console/echoed_line.h"
#include "platform/console/inout.h"
#include "platform/console/keyboard.h"
#include "platform/console/long_work.h"
#include "platform/core/posix.h"
#include "platform/core/system.h"
#include "platform/files/device.h"
#include "platform/files/filesystem.h"
#include "platform/files/helper_thread_read.h"
#include "platform/files/host_path.h"

namespace platform {
namespace {

constexpr std::string_view kOutputPrompt = "out> ";
constexpr std::string_view kWriteFault = "Write fault error writing file ";
constexpr std::string_view kReadFault = "Read fault error reading file ";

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

// A redirection's block, starting on a cache line: the kernel copies to and from such a buffer
// clearly faster than to and from one that starts inside a line. Aligned by hand, since an
// aligned allocation left the heap half a megabyte larger.
class RedirectionBlock {
 public:
  char* bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kLine = 64;
  std::unique_ptr<char[]> storage_ = std::make_unique<char[]>(kRedirectionBlockSize + kLine - 1);
  char* bytes_ =
      storage_.get() + (kLine - reinterpret_cast<std::uintptr_t>(storage_.get()) % kLine) % kLine;
};

// The first place from `at` that holds a byte below 20H, or `end`: every line end, the end of
// the text and the NUL are such bytes, so one pass over a line finds all of them.
const char* NextControl(const char* at, const char* end) {
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  while (end - at >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // A byte is at most 1FH exactly when the unsigned minimum with 1FH is the byte itself.
    const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(chunk, highestControl), chunk);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(isControl));
    if (mask != 0) return at + std::countr_zero(mask);
    at += 16;
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    while (end - at >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t))) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      // The lowest byte flagged is the first one below 20H; higher flags may be false
      // positives (a borrow runs on), so only the lowest is used.
      const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighBits;
      if (control != 0) return at + std::countr_zero(control) / 8;
      at += sizeof word;
    }
  }
#endif
  while (at < end && static_cast<unsigned char>(*at) >= 0x20) ++at;
  return at;
}

// What a read of the text that fails does: the file tool asks the user, naming the text; the
// command line's conversion ends the text and tells its caller (InputReadError).
struct ReadFaults {
  bool ask = false;
  std::string name;  // the DOS name, as typed
};

class FileInput final : public RedirectedInput {
 public:
  // size: the file's length when it is a regular file, else 0.
  // readInHelper: a file whose reads poll() cannot wait for (see helper_thread_read.h).
  // awaitWriter: a FIFO opened here, non-blocking, that may have no writer yet (see ReadAsInput).
  FileInput(int fd, FileIdentity identity, std::uint64_t size, ReadFaults faults, bool readInHelper,
            bool awaitWriter)
      : fd_(fd),
        identity_(identity),
        faults_(std::move(faults)),
        awaitWriter_(awaitWriter),
        progress_(size) {
    if (readInHelper) {
      helper_.emplace(kRedirectionBlockSize, faults_.name);
    } else {
      block_.emplace();
    }
  }
  ~FileInput() override {
    helper_.reset();  // a read still blocked keeps its thread, and the file, to itself
    close(fd_);
  }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  char ReadChar() override {
    for (;;) {
      if (next_ == end_ && !NextBlock()) return kEndOfText;
      const char byte = *next_++;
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

  // A line within a block costs one scan.
  Text ReadText() override {
    if (next_ == end_) return {};
    if (lfEndsNothing_) {
      lfEndsNothing_ = false;
      if (*next_ == '\n') ++next_;  // the LF of a line end already given
      if (next_ == end_) return {};
    }
    const char* const start = next_;
    for (const char* at = start;; ++at) {
      at = NextControl(at, end_);
      if (at == end_ || *at == kEndOfText) {
        next_ = at;
        return {{start, at}, false};
      }
      const char byte = *at;
      if (byte == '\r' || byte == '\n' || byte == kEndOfLine) {
        next_ = at + 1;
        lfEndsNothing_ = byte != '\n';
        return {{start, at}, true};
      }
      if (byte == '\0' && at != start) {
        next_ = at;
        return {{start, at}, false};
      }
    }
  }

  FileIdentity identity() const { return identity_; }
  int readError() const { return readError_; }

 private:
  // Puts the next block of the input into [next_, end_); false when there is none (the end of
  // the text). Called once per block read, never per line.
  bool NextBlock() {
    if (awaitWriter_) AwaitFirstWriter();
    while (!ended_) {
      const ssize_t got =
          helper_ ? helper_->Read(fd_) : read(fd_, block_->bytes(), kRedirectionBlockSize);
      if (got > 0) {
        next_ = helper_ ? helper_->bytes() : block_->bytes();
        end_ = next_ + got;
        bytesRead_ += static_cast<std::uint64_t>(got);
        // Once a block: a Ctrl-C typed meanwhile ends the program, a long reading shows how far
        // it has come.
        progress_.Step(bytesRead_);
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A non-blocking input with nothing to give for now (see ReadAsInput).
        AwaitInput(fd_);
        continue;
      }
      if (got < 0) {
        const int error = errno;
        if (faults_.ask && AskCriticalError(kReadFault, faults_.name) == CriticalAnswer::kRetry) {
          continue;
        }
        readError_ = error;
      }
      ended_ = true;  // the end of the file; a read error ends the text as well, at what was read
    }
    progress_.Finish();
    next_ = end_ = nullptr;
    return false;
  }

  // Until a writer has come to the FIFO: before that, a read gives 0 as at the end of the text.
  // poll() tells of nothing until a writer has written or has come and gone, so a slow writer's
  // text is read as cat reads it, and Ctrl-C and the ending signals end the wait as any other.
  void AwaitFirstWriter() {
    awaitWriter_ = false;
    for (;;) {
      pollfd watched{fd_, POLLIN, 0};
      if (poll(&watched, 1, 0) > 0) return;
      AwaitInput(fd_, faults_.name);
    }
  }

  int fd_;
  FileIdentity identity_;
  ReadFaults faults_;
  bool awaitWriter_;
  // The block read into, unless the helper reads: it brings blocks of its own.
  std::optional<RedirectionBlock> block_;
  // The block's bytes not yet read, as the file holds them.
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool lfEndsNothing_ = false;  // a CR or 1EH came last: an LF now is part of its line end
  bool ended_ = false;
  int readError_ = 0;
  std::uint64_t bytesRead_ = 0;
  ReadingProgress progress_;
  std::optional<HelperThreadRead> helper_;
};

bool IsPipeOrSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Removes the unfinished file written as `fd` (-1 once closed) through `path`, while the path
// still leads to it, not to a file that has taken its name meanwhile: the name is removed, and a
// file that keeps another name (a hard link) or that the path reaches as a symbolic link is
// emptied, so that no name keeps what was written. True when nothing written is left under any
// name. Async-signal-safe.
bool RemoveWhileNamed(int fd, const char* path, FileIdentity identity) {
  struct stat reached;
  if (stat(path, &reached) != 0 || !S_ISREG(reached.st_mode) || IdentityOf(reached) != identity) {
    return false;
  }
  struct stat named;
  const bool ownName =
      lstat(path, &named) == 0 && S_ISREG(named.st_mode) && IdentityOf(named) == identity;
  bool emptied = false;
  if (!ownName || reached.st_nlink > 1) {
    // A descriptor whose close() has failed is gone: the file is opened again to be emptied.
    const int own = fd >= 0 ? fd : open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    struct stat opened;
    emptied = own >= 0 && fstat(own, &opened) == 0 && IdentityOf(opened) == identity &&
              ftruncate(own, 0) == 0;
    if (own >= 0 && own != fd) close(own);
  }
  const bool unlinked = ownName && unlink(path) == 0;
  return emptied || (unlinked && reached.st_nlink == 1);
}

// The output file as the handler of an ending signal sees it: what of the buffer is not yet
// written, [from, end), or the file to remove instead. Changed as a whole only: with the ending
// signals held, or, around a write to a pipe or a device (which may take long, so the signals are
// not held), marked as unknown.
struct EmergencyOutput {
  volatile sig_atomic_t fd = -1;
  volatile sig_atomic_t regular = 0;
  volatile sig_atomic_t writing = 0;  // a write to a pipe or device whose outcome is not booked
  std::atomic<char*> from = nullptr;
  std::atomic<char*> end = nullptr;
  // The path of a file that is removed instead of written out, and the file it led to when it
  // was opened; set while `removal` is null.
  std::atomic<const char*> removal = nullptr;
  FileIdentity removalIdentity;
};
EmergencyOutput emergency;
static_assert(std::atomic<char*>::is_always_lock_free);

// Inside the signal handler: async-signal-safe calls only.
void LeaveOutputAtEnd() {
  const int fd = emergency.fd;
  if (const char* const path = emergency.removal.load(std::memory_order_relaxed)) {
    std::atomic_signal_fence(std::memory_order_acquire);
    emergency.fd = -1;
    RemoveWhileNamed(fd, path, emergency.removalIdentity);
    if (fd >= 0) close(fd);
    return;
  }
  if (fd < 0 || emergency.writing != 0) return;
  char* from = emergency.from.load(std::memory_order_relaxed);
  char* const end = emergency.end.load(std::memory_order_relaxed);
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

enum class FaultPolicy { kAsk, kThrow };

// What becomes of an output file that is not closed as a whole.
enum class Unfinished {
  kKept,     // it keeps what was written: the file tool's output, standard output
  kRemoved,  // a regular file is removed, as gzip removes its own: the command line's named file
};

class FileOutput final : public RedirectedOutput {
 public:
  FileOutput(int fd, std::string name, FaultPolicy faults, Unfinished unfinished)
      : fd_(fd), name_(std::move(name)), faults_(faults), pipe_(IsPipeOrSocket(fd)) {
    struct stat st;
    if (fstat(fd, &st) == 0) {
      regular_ = S_ISREG(st.st_mode);
      identity_ = IdentityOf(st);
    }
    removable_ = regular_ && unfinished == Unfinished::kRemoved;
    free_ = block_.bytes();
    SetEmergencyProcedure(EmergencyStage::kOutputFiles, LeaveOutputAtEnd);
    const EndingSignalsHeld held;
    emergency.regular = regular_ ? 1 : 0;
    emergency.writing = 0;
    emergency.from = block_.bytes();
    emergency.end = block_.bytes();
    emergency.removal = nullptr;
    emergency.removalIdentity = identity_;
    emergency.removal = removable_ ? name_.c_str() : nullptr;
    emergency.fd = fd_;
  }
  // Leaving by an exception: what is buffered is written out, but no question is asked; a file
  // to be removed when unfinished is removed.
  ~FileOutput() override {
    if (removable_) {
      Discard();
    } else {
      Close(false);
    }
  }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // Into the buffer; a full buffer is written out.
  void Write(std::string_view bytes) override {
    char* const limit = block_.bytes() + kRedirectionBlockSize;
    while (!bytes.empty()) {
      if (free_ == limit) WriteOut(true);
      const std::size_t room = std::min(static_cast<std::size_t>(limit - free_), bytes.size());
      std::memcpy(free_, bytes.data(), room);
      Filled(free_ + room);
      bytes.remove_prefix(room);
    }
  }

  // Forgets what is buffered, so that closing writes nothing more.
  void Drop() {
    const EndingSignalsHeld held;
    Emptied();
  }

  // Writes out what is buffered and closes; once closed, a file to be removed when unfinished is
  // kept. A file system may report a failed write only at close() (NFS does): that is a write
  // fault too, asked about or thrown as any other, but the bytes have left the program by then,
  // so Retry has nothing to write again and goes on as Ignore does.
  void Close(bool askOnFault) {
    if (fd_ < 0) return;
    WriteOut(askOnFault);
    {
      const EndingSignalsHeld held;
      emergency.fd = -1;
    }
    // An interrupted close() has closed the descriptor, and nothing tells how the file fared.
    const bool closed = close(fd_) == 0 || errno == EINTR;
    const int error = errno;
    fd_ = -1;
    if (closed) {
      const EndingSignalsHeld held;
      emergency.removal = nullptr;
      removable_ = false;
      return;
    }
    if (!askOnFault) return;
    if (faults_ == FaultPolicy::kThrow) throw OutputFault(name_, error);
    AskCriticalError(kWriteFault, name_);
  }

  // Closes without writing what is buffered; a file to be removed when unfinished is removed,
  // while its name still leads to it. True when it was removed.
  bool Discard() {
    Drop();
    const EndingSignalsHeld held;
    emergency.fd = -1;
    const bool removed = removable_ && RemoveWhileNamed(fd_, name_.c_str(), identity_);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    emergency.removal = nullptr;
    removable_ = false;
    return removed;
  }

 private:
  // Without askOnFault a fault drops the rest of the buffer instead of asking.
  void WriteOut(bool askOnFault) {
    char* const base = block_.bytes();
    const std::size_t used = static_cast<std::size_t>(free_ - base);
    const BrokenPipeAsError pipeGuard(pipe_ && used > written_);
    while (written_ < used) {
      const ssize_t wrote = WriteBooked(base + written_, used - written_);
      if (wrote > 0) {
        written_ += static_cast<std::size_t>(wrote);
        continue;
      }
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A pipe, FIFO or device that takes no more for now (see OpenForOutput). Leaving, only
        // what it takes at once is written: a reader that does not read keeps nobody.
        if (!askOnFault) break;
        AwaitOutput(fd_, name_);
        continue;
      }
      if (!askOnFault) break;
      if (faults_ == FaultPolicy::kThrow) throw OutputFault(name_, wrote < 0 ? errno : EIO);
      if (AskCriticalError(kWriteFault, name_) != CriticalAnswer::kRetry) break;
    }
    const EndingSignalsHeld held;
    Emptied();
  }

  // The bytes up to `end` are in the buffer. The handler of an ending signal writes out what is
  // buffered, so it must see the bytes before it sees them counted.
  void Filled(char* end) {
    free_ = end;
    std::atomic_signal_fence(std::memory_order_release);
    emergency.end.store(end, std::memory_order_relaxed);
  }

  // Nothing is buffered; with the ending signals held.
  void Emptied() {
    free_ = block_.bytes();
    written_ = 0;
    emergency.from = free_;
    emergency.end = free_;
  }

  // One write, and what it took booked for the handler of an ending signal in the same step.
  ssize_t WriteBooked(const char* bytes, std::size_t length) {
    std::optional<EndingSignalsHeld> held;
    if (regular_) {
      held.emplace();
    } else {
      emergency.writing = 1;
    }
    const ssize_t wrote = write(fd_, bytes, length);
    const int error = errno;
    if (wrote > 0) emergency.from = const_cast<char*>(bytes) + wrote;
    emergency.writing = 0;
    errno = error;
    return wrote;
  }

  int fd_;
  std::string name_;
  FaultPolicy faults_;
  FileIdentity identity_;
  bool removable_ = false;
  RedirectionBlock block_;
  char* free_;  // the buffer's unused part starts here
  // How much of the buffer's start is in the file already. Kept when Abort leaves in the middle
  // of a write-out, so the quiet one on the way out does not write those bytes a second time.
  std::size_t written_ = 0;
  bool pipe_;
  bool regular_ = false;
};

// The printer named at "out> ": the program's bytes make one print job, handed on a block at a
// time and ended when the output is closed, as a file's job ends when the file is closed.
class DeviceOutput final : public RedirectedOutput {
 public:
  explicit DeviceOutput(std::unique_ptr<DeviceJob> job) : job_(std::move(job)) {
    gathered_.reserve(kRedirectionBlockSize);
  }
  // Leaving by an exception: the job is dropped, since sending it may ask a question.

  // Gathered up to a block; bytes that do not fit follow what is gathered at once.
  void Write(std::string_view bytes) override {
    if (bytes.size() <= kRedirectionBlockSize - gathered_.size()) {
      gathered_.append(bytes);
      return;
    }
    HandOver();
    job_->Write(bytes);
  }

  void Close() {
    HandOver();
    job_->Finish();
  }

 private:
  void HandOver() {
    job_->Write(gathered_);
    gathered_.clear();
  }

  std::unique_ptr<DeviceJob> job_;
  std::string gathered_;
};

// What is redirected: the one record of it. The console layer's InOut reads and writes through
// the same streams, which are set with it here and nowhere else.
struct Redirections {
  std::unique_ptr<FileInput> input;
  std::unique_ptr<FileOutput> file;      // a file, a pipe, a device or standard output
  std::unique_ptr<DeviceOutput> device;  // the printer named at "out> "
};
Redirections redirections;

// How an output ends.
enum class Ending {
  kClosed,     // what is buffered is written out, asking or throwing at a fault; a job is sent
  kQuiet,      // leaving by an exception: written out without a question; a job is dropped
  kDiscarded,  // nothing more is written, and an unfinished regular file is removed
};

// The one way an output ends. InOut writes to the screen again first, and the output is released
// however its ending is left (Abort at a write fault throws). True when a file was removed.
bool EndOutput(Ending ending) {
  SetOutputRedirection(nullptr);
  const std::unique_ptr<FileOutput> file = std::move(redirections.file);
  const std::unique_ptr<DeviceOutput> device = std::move(redirections.device);
  switch (ending) {
    case Ending::kClosed:
      if (file) file->Close(true);
      if (device) device->Close();
      return false;
    case Ending::kQuiet:
      return false;  // as each is destroyed
    case Ending::kDiscarded:
      return file && file->Discard();
  }
  return false;
}

bool IsRedirectedInput(const struct stat& st) {
  return redirections.input != nullptr && redirections.input->identity() == IdentityOf(st);
}

// The text being converted: the file standard input is redirected from, and the file the program
// holds open itself (the file tool's own handle of the text), checked apart since the
// redirection may have failed (the text has lost its read permission since it was opened).
bool IsTheText(const struct stat& st) {
  return IsRedirectedInput(st) || IsHeldOpen(st.st_dev, st.st_ino);
}

// DOS's read-only attribute stops every writer, the superuser included.
bool IsReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Why an output opened as `fd` must not be written, whichever way it was opened: a terminal (the
// text's control bytes would drive it) or the text itself. kNone when it may.
OutputOpening RefusalOf(int fd, struct stat& st) {
  if (fstat(fd, &st) != 0) return {OutputRefusal::kCannotOpen, errno};
  if (isatty(fd) == 1) return {OutputRefusal::kIsATerminal};
  if (IsTheText(st)) return {OutputRefusal::kIsTheInput};
  return {};
}

struct OpenedOutput {
  int fd = -1;
  OutputOpening why;  // when fd is -1
};

OpenedOutput Refused(OutputRefusal refusal, int error = 0) {
  return OpenedOutput{-1, OutputOpening{refusal, error}};
}

// The file of that name, ready to be written from its start; no descriptor when the name cannot
// be used, and why. A regular file is written blocking, one system call a block; anything else (a
// FIFO, a device) stays non-blocking, so that one that stops taking bytes is waited for together
// with the keyboard (AwaitOutput) and a Ctrl-C still ends the program.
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
  if (fd < 0) {
    const int error = errno;
    // The name is taken by a symbolic link whose file does not exist. As cp, nothing is created
    // through it: the file would be made where the link points, out of the directory named.
    struct stat link;
    if (error == ENOENT && lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return Refused(OutputRefusal::kDanglingLink);
    }
    return Refused(OutputRefusal::kCannotOpen, error);
  }
  struct stat st;
  OpenedOutput opened{fd, RefusalOf(fd, st)};
  if (opened.why.refusal != OutputRefusal::kNone) {
    opened.fd = -1;
  } else if (IsReadOnlyFile(st)) {
    opened = Refused(OutputRefusal::kReadOnly);
  } else if (IsTheProgramsOwnChannel(fd)) {
    opened = Refused(OutputRefusal::kIsOwnPipe);
  } else if (S_ISREG(st.st_mode) && (ftruncate(fd, 0) != 0 || !ClearNonBlocking(fd))) {
    opened = Refused(OutputRefusal::kCannotOpen, errno);
  }
  if (opened.fd < 0) close(fd);
  return opened;
}

// The name as typed at "out> ", or nothing after Esc. Function and cursor keys, and control
// characters, edit nothing here.
std::optional<std::string> ReadOutputName() {
  const LineKeys keys{[](Byte ch) { return ch == kEndOfLine; }, [](Byte ch) { return ch >= ' '; }};
  EchoedLine line = ReadEchoedLine(kOutputNameLength, keys);
  if (line.escaped) return std::nullopt;
  return std::move(line.text);
}

// The open file as the redirected input; 0, or errno when it cannot be one (a directory).
// ownDescription: the file was opened here, non-blocking, and nothing else shares its open file
// description. Such an input that is neither a regular file nor a terminal stays non-blocking:
// when it has nothing to give, the read fails with EAGAIN and the input is waited for together
// with the keyboard, so that a Ctrl-C ends even a stalled conversion. A FIFO without a writer
// yet is waited for in the same way until one comes, and read until its last writer leaves, as
// cat reads it; the open never waits. A regular file reads as before, one system call a
// block; a terminal blocks, since it may be the keyboard's own and the keyboard would take its
// bytes.
int ReadAsInput(int fd, bool ownDescription, ReadFaults faults) {
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else {
    const bool waitedFor = ownDescription && !S_ISREG(st.st_mode) && isatty(fd) != 1;
    if (!waitedFor && !ClearNonBlocking(fd)) error = errno;
  }
  if (error != 0) {
    close(fd);
    return error;
  }
  const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  const bool readInHelper = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
  const bool awaitWriter = ownDescription && S_ISFIFO(st.st_mode);
  redirections.input = std::make_unique<FileInput>(fd, IdentityOf(st), size, std::move(faults),
                                                   readInHelper, awaitWriter);
  SetInputRedirection(redirections.input.get());
  return 0;
}

int RedirectInput(const std::string& path, ReadFaults faults) {
  CloseInput();
  // Non-blocking: the open does not wait for a FIFO's writer; the reads wait for it (ReadAsInput).
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  return ReadAsInput(fd, true, std::move(faults));
}

void RedirectOutputTo(int fd, std::string name, FaultPolicy faults, Unfinished unfinished) {
  EndOutput(Ending::kClosed);  // before the new output takes the ending signals' record
  redirections.file = std::make_unique<FileOutput>(fd, std::move(name), faults, unfinished);
  SetOutputRedirection(redirections.file.get());
}

// The file at `path`, under whatever name, hard link or symbolic link reaches it, is the text.
bool IsTheTextAt(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && IsTheText(st);
}

// A DOS device name at "out> " names the device in every directory, never a file. False when the
// device's jobs go to the text's own file: the program would be appended to the text while it is
// still being read, and the conversion would read its own output until the disk is full.
bool RedirectOutputToDevice(std::string_view name) {
  if (IsTheTextAt(DevicePathOf(name))) return false;
  std::unique_ptr<DeviceJob> job = OpenDevice(name);
  if (!job) return false;
  EndOutput(Ending::kClosed);
  redirections.device = std::make_unique<DeviceOutput>(std::move(job));
  SetOutputRedirection(redirections.device.get());
  return true;
}

}  // namespace

bool RedirectInputFrom(std::string_view name) {
  return RedirectInput(HostPathOf(name), ReadFaults{true, std::string(name)}) == 0;
}

int RedirectInputFromPath(std::string_view path) {
  return RedirectInput(std::string(path), ReadFaults{});
}

int RedirectInputFromStandardInput() {
  CloseInput();
  const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  return ReadAsInput(fd, false, ReadFaults{});
}

int InputReadError() {
  return redirections.input != nullptr ? redirections.input->readError() : 0;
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
    if (IsDeviceName(*name)) {
      const bool opened = RedirectOutputToDevice(*name);
      TerminalWriteLn();
      if (opened) return true;
      continue;
    }
    const int fd = OpenForOutput(HostPathOf(*name)).fd;
    TerminalWriteLn();
    if (fd >= 0) {
      RedirectOutputTo(fd, std::move(*name), FaultPolicy::kAsk, Unfinished::kKept);
      return true;
    }
  }
}

OutputOpening RedirectOutputToPath(std::string_view path) {
  std::string name(path);
  // An ending signal that comes once the file is made finds it to remove.
  const EndingSignalsHeld held;
  const OpenedOutput opened = OpenForOutput(name);
  if (opened.fd < 0) return opened.why;
  RedirectOutputTo(opened.fd, std::move(name), FaultPolicy::kThrow, Unfinished::kRemoved);
  return {};
}

OutputOpening RedirectOutputToStandardOutput() {
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return {OutputRefusal::kCannotOpen, errno};
  struct stat st;
  const OutputOpening refused = RefusalOf(fd, st);
  if (refused.refusal != OutputRefusal::kNone) {
    close(fd);
    return refused;
  }
  RedirectOutputTo(fd, "standard output", FaultPolicy::kThrow, Unfinished::kKept);
  return {};
}

bool DiscardOutput() {
  return EndOutput(Ending::kDiscarded);
}

void FinishOutput() {
  // Closed in place: a fault leaves the output for DiscardOutput.
  if (redirections.file) redirections.file->Close(true);
  EndOutput(Ending::kClosed);
}

void CloseInput() {
  SetInputRedirection(nullptr);
  redirections.input.reset();
}

void CloseOutput() {
  EndOutput(Ending::kClosed);
}

RedirectionScope::~RedirectionScope() {
  CloseInput();
  EndOutput(Ending::kQuiet);
}

}  // namespace platform
