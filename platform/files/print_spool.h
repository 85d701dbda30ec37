// A print job's bytes, kept until the job is done, so that a retry can send it again from its
// first byte whatever its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Small jobs (the printer tool's control codes, the program of a short text) stay in memory; past
// kMemoryBytes the job moves to a temporary file that has no name: made in TMPDIR, else /var/tmp,
// else /tmp, unlinked at once (or never linked at all), so the job's memory stays the same
// whatever its size and nothing of it is left on the disk, however the program ends.
class PrintSpool {
 public:
  static constexpr std::size_t kMemoryBytes = 1 << 20;
  // What Replay hands over at a time.
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  PrintSpool() = default;
  ~PrintSpool();
  PrintSpool(const PrintSpool&) = delete;
  PrintSpool& operator=(const PrintSpool&) = delete;

  // Adds bytes to the job. False once a byte could not be kept (the temporary file could not be
  // made or written): the copy is incomplete from then on, and error() tells why.
  bool Append(std::string_view bytes);

  // Hands the job over from its first byte, a block at a time, while `take` returns true. False
  // when `take` refused a block, or the copy is incomplete or cannot be read back (error()).
  bool Replay(const std::function<bool(std::string_view)>& take);

  std::uint64_t size() const { return size_; }
  bool complete() const { return error_ == 0; }
  // The errno of the first failure to keep the job, and the directory of its temporary file.
  int error() const { return error_; }
  const std::string& directory() const { return directory_; }
  // The temporary file's descriptor while there is one, else -1.
  int fileDescriptor() const { return fd_; }

 private:
  bool MoveToFile();

  std::string memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  int error_ = 0;
  std::string directory_;
};

}  // namespace platform
