#include "platform/files/helper_thread_read.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/console/long_work.h"

namespace platform {

struct HelperThreadRead::Shared {
  explicit Shared(std::size_t piece)
      : capacity(kPiecesARead * piece),
        storage(std::make_unique<char[]>(2 * capacity + kLine - 1)) {
    // On a cache line, as the redirections' own blocks: the kernel copies to it faster.
    char* const first =
        storage.get() + (kLine - reinterpret_cast<std::uintptr_t>(storage.get()) % kLine) % kLine;
    blocks[0] = first;
    blocks[1] = first + capacity;
  }
  ~Shared() {
    for (const int fd : done) {
      if (fd >= 0) close(fd);
    }
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  static constexpr std::size_t kLine = 64;
  // The thread reads several of the caller's pieces at once: a hand-over from one thread to the
  // other costs as much as reading a piece from a file in the page cache, and the caller works
  // on the pieces of one read while the thread reads the next.
  static constexpr std::size_t kPiecesARead = 4;
  const std::size_t capacity;  // of a read
  std::unique_ptr<char[]> storage;
  // One is the caller's while the thread reads the next block into the other.
  char* blocks[2] = {nullptr, nullptr};
  // A byte for a read answered while the caller waits for it: the caller polls the read end.
  int done[2] = {-1, -1};

  std::mutex mutex;
  std::condition_variable wake;
  // Under the mutex:
  int fd = -1;
  int into = 0;            // the block the requested read fills
  bool requested = false;  // a read to make, or being made
  bool reading = false;    // the thread is inside read()
  bool answered = false;   // the requested read has come back
  bool awaited = false;    // the caller waits for the answer in poll()
  bool leaving = false;    // the object is gone: the thread ends at its next look
  ssize_t got = 0;
  int error = 0;
};

// The helper of the last reading, kept for the next: one conversion after another then starts no
// thread of its own each. Never destroyed, since a thread still running cannot be.
struct HelperThreadRead::Idle {
  std::shared_ptr<Shared> shared;
  std::thread thread;
};

HelperThreadRead::Idle& HelperThreadRead::TheIdle() {
  static Idle* const idle = new Idle;
  return *idle;
}

HelperThreadRead::HelperThreadRead(std::size_t capacity, std::string name)
    : piece_(capacity), name_(std::move(name)) {}

// At the first read, not before: the file the program is written to is opened after the text,
// and must not find the descriptors taken by the helper's pipe.
void HelperThreadRead::Start() {
  started_ = true;
  Idle& idle = TheIdle();
  const bool parked =
      idle.thread.joinable() && idle.shared->capacity == Shared::kPiecesARead * piece_;
  if (parked) {
    shared_ = std::move(idle.shared);
    thread_ = std::move(idle.thread);
  } else {
    shared_ = std::make_shared<Shared>(piece_);
  }
  if (pipe2(shared_->done, O_CLOEXEC | O_NONBLOCK) != 0) {
    shared_->done[0] = shared_->done[1] = -1;
    if (parked) {
      // Kept for a reading that finds the descriptors; this one is made in place.
      idle.shared = std::move(shared_);
      idle.thread = std::move(thread_);
      shared_ = std::make_shared<Shared>(piece_);
    }
    return;
  }
  if (parked) return;
  // Every signal goes to the program's own thread, where its handler expects it; the helper
  // starts with all of them held.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    thread_ = std::thread([shared = shared_] { Serve(shared); });
  } catch (const std::system_error&) {
    // No thread to be had: reads are made in place.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

HelperThreadRead::~HelperThreadRead() {
  if (!thread_.joinable()) return;
  bool blocked;
  {
    const std::lock_guard lock(shared_->mutex);
    blocked = shared_->reading;
    if (!blocked) {
      // A read asked for ahead and not yet begun is not made, and one answered is forgotten.
      shared_->requested = shared_->answered = shared_->awaited = false;
    }
  }
  Idle& idle = TheIdle();
  if (!blocked && !idle.thread.joinable()) {
    // Parked without its pipe, which the next reading makes anew: the descriptors are free for
    // the files opened meanwhile.
    for (int& fd : shared_->done) {
      close(fd);
      fd = -1;
    }
    idle.shared = std::move(shared_);
    idle.thread = std::move(thread_);
    return;
  }
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->leaving = true;
  }
  shared_->wake.notify_one();
  // A read that has not come back may never come back.
  if (blocked) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

char* HelperThreadRead::bytes() const {
  return delivered_;
}

ssize_t HelperThreadRead::Read(int fd) {
  if (!started_) Start();
  if (!thread_.joinable()) {
    delivered_ = shared_->blocks[0];
    return read(fd, delivered_, piece_);
  }
  if (left_ == 0) {
    const ssize_t got = Answer(fd);
    if (got <= 0) return got;
    left_ = static_cast<std::size_t>(got);
  } else {
    delivered_ += delivered_length_;
  }
  delivered_length_ = std::min(left_, piece_);
  left_ -= delivered_length_;
  return static_cast<ssize_t>(delivered_length_);
}

ssize_t HelperThreadRead::Answer(int fd) {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->requested) Request(fd, 0);
  if (!shared_->answered) {
    shared_->awaited = true;
    do {
      lock.unlock();
      AwaitInput(shared_->done[0], name_);  // may end the program, the read left to the thread
      char answer;
      while (read(shared_->done[0], &answer, 1) == 1) {
      }
      lock.lock();
    } while (!shared_->answered);
    shared_->awaited = false;
  }
  const ssize_t got = shared_->got;
  const int error = shared_->error;
  delivered_ = shared_->blocks[shared_->into];
  delivered_length_ = 0;
  shared_->requested = shared_->answered = false;
  // The next block is read while the caller works on this one.
  if (got > 0) Request(fd, 1 - shared_->into);
  lock.unlock();
  errno = error;
  return got;
}

void HelperThreadRead::Request(int fd, int into) {
  shared_->fd = fd;
  shared_->into = into;
  shared_->requested = true;
  shared_->wake.notify_one();
}

void HelperThreadRead::Serve(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock,
                      [&] { return (shared->requested && !shared->answered) || shared->leaving; });
    if (shared->leaving) return;
    shared->reading = true;
    const int fd = shared->fd;
    char* const block = shared->blocks[shared->into];
    lock.unlock();
    const ssize_t got = read(fd, block, shared->capacity);
    const int error = errno;
    lock.lock();
    shared->reading = false;
    if (shared->leaving) return;
    shared->got = got;
    shared->error = error;
    shared->answered = true;
    if (shared->awaited) {
      const char answer = 1;
      if (write(shared->done[1], &answer, 1) != 1) {
        // A pipe of its own, emptied before each wait: there is room for the byte.
      }
    }
  }
}

}  // namespace platform
