// Reads that poll() cannot wait for. A regular file always polls as readable, yet its read() may
// block in the kernel for as long as the file system takes: a stalled network or FUSE file system,
// a file such as /proc/kmsg that waits for what it gives. Such a read runs in a helper thread,
// while the program waits for it together with the keyboard (AwaitInput), so that a Ctrl-C typed
// meanwhile ends the program at once with exit code 6, and an ending signal is handled at once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace platform {

class HelperThreadRead {
 public:
  // Reads of up to `capacity` bytes at a time (the thread itself reads several such pieces at
  // once). The thread and its pipe are had at the first read; without them (too few descriptors
  // or threads) every read is made in the calling thread, as read() itself.
  // name: the file's, for the note a wait that lasts shows (see AwaitInput).
  HelperThreadRead(std::size_t capacity, std::string name);
  // A read still blocked is left to its thread, which ends with the process; what it reads then
  // goes nowhere. An idle thread is kept for the next object, without its pipe.
  ~HelperThreadRead();
  HelperThreadRead(const HelperThreadRead&) = delete;
  HelperThreadRead& operator=(const HelperThreadRead&) = delete;

  // As read(fd, bytes(), capacity), errno included, from the file's current position: the bytes
  // come at bytes(), valid until the next Read. While the caller works on a block, the next one
  // is read ahead; reads that follow each other must be of the same descriptor. A Ctrl-C typed
  // while it waits ends the program from inside (EndProgram), leaving the read to its thread.
  ssize_t Read(int fd);
  char* bytes() const;

 private:
  struct Shared;
  struct Idle;
  static Idle& TheIdle();
  static void Serve(const std::shared_ptr<Shared>& shared);
  // The thread (the one kept, or a new one) and its pipe, at the first read.
  void Start();
  // With the mutex held: a read of fd into block `into`.
  void Request(int fd, int into);
  // The thread's next read, waited for; its bytes at delivered_.
  ssize_t Answer(int fd);
  std::shared_ptr<Shared> shared_;  // the thread's too: it outlives this object when left behind
  std::thread thread_;              // not joinable: no helper, reads are made in place
  std::size_t piece_;
  std::string name_;
  bool started_ = false;
  // The piece last given, and what follows it of the thread's last read.
  char* delivered_ = nullptr;
  std::size_t delivered_length_ = 0;
  std::size_t left_ = 0;
};

}  // namespace platform
