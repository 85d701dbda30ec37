// What a program writes to a descriptor, kept in memory byte for byte.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace testing_support {

// An anonymous file in memory.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("test-output", MFD_CLOEXEC)) {}
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }
  std::string Contents() const {
    std::string bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  int fd_;
};

// SIGPIPE ignored as cymbrel's main ignores it.
class IgnoringSigpipe {
 public:
  IgnoringSigpipe() { saved_ = signal(SIGPIPE, SIG_IGN); }
  ~IgnoringSigpipe() { signal(SIGPIPE, saved_); }

 private:
  sighandler_t saved_;
};

}  // namespace testing_support
