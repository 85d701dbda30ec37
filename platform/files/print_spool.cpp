/*
 * Collects a job's bytes in memory and, once they outgrow the limit, in a nameless temporary file,
 * then hands them back in blocks as often as asked. The bytes live in one place at a time, and fd_
 * tells which. The first failure sticks in error_, after which both Append and Replay refuse.
 */
#include "platform/files/print_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/core/posix.h"

namespace platform {
namespace {

// A file with no name in `directory`: O_TMPFILE where the file system has it, else a unique name
// removed as soon as it is made.
int NamelessFile(const std::string& directory) {
  int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These three errors mean no O_TMPFILE support here; any other, such as a missing directory,
  // goes back with errno intact.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = directory + "/zankit-print-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

PrintSpool::~PrintSpool() {
  if (fd_ >= 0) close(fd_);
}

bool PrintSpool::MoveToFile() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::array<std::string, 3> candidates = {tmpdir != nullptr ? tmpdir : "", "/var/tmp", "/tmp"};
  int firstError = 0;
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    fd_ = NamelessFile(candidate);
    if (fd_ >= 0) {
      directory_ = candidate;
      break;
    }
    // The first candidate's error and directory are kept together, so the report names the
    // preferred place.
    if (firstError == 0) {
      firstError = errno;
      directory_ = candidate;
    }
  }
  if (fd_ < 0) {
    error_ = firstError;
    return false;
  }
  if (!WriteAll(fd_, memory_)) {
    error_ = errno;
    return false;
  }
  // Swapping with an empty string releases the buffer; clear() could keep its capacity.
  std::string().swap(memory_);
  return true;
}

bool PrintSpool::Append(std::string_view bytes) {
  if (error_ != 0) return false;
  size_ += bytes.size();
  // With 1,048,000 bytes held, 576 more just fit in memory; 577 move the job to the file.
  if (fd_ < 0 && memory_.size() + bytes.size() <= kMemoryBytes) {
    memory_.append(bytes);
    return true;
  }
  if (fd_ < 0 && !MoveToFile()) return false;
  if (!WriteAll(fd_, bytes)) {
    error_ = errno;
    return false;
  }
  return true;
}

bool PrintSpool::Replay(const std::function<bool(std::string_view)>& take) {
  if (error_ != 0) return false;
  if (fd_ < 0) {
    for (std::size_t at = 0; at < memory_.size(); at += kBlockBytes) {
      if (!take(std::string_view(memory_).substr(at, kBlockBytes))) return false;
    }
    return true;
  }
  const auto block = std::make_unique<char[]>(kBlockBytes);
  off_t at = 0;
  while (static_cast<std::uint64_t>(at) < size_) {
    // pread leaves the file offset at the end, so a later Append still adds there.
    const ssize_t got = pread(fd_, block.get(), kBlockBytes, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error_ = got < 0 ? errno : EIO;  // shorter than written: the file was cut behind our back
      return false;
    }
    at += got;
    if (!take(std::string_view(block.get(), static_cast<std::size_t>(got)))) return false;
  }
  return true;
}

}  // namespace platform
