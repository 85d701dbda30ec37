// A real file system that runs out of space: a tmpfs of a few pages mounted on a test's directory,
// in a mount namespace of the test process's own. The programs a test starts inherit it, and it
// goes away with the process, so nothing outside the test ever sees the mount.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

class SmallDisk {
 public:
  // Mounts a tmpfs of `bytes` on the (empty) directory. When the process may not have a mount
  // namespace of its own, nothing is mounted and whyNot() says why.
  SmallDisk(const std::string& directory, std::size_t bytes);
  // Unmounts, so that the directory can be removed.
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return whyNot_; }

  // Creates the named file on the disk and writes to it until the disk is full, then gives
  // `room` bytes back (rounded up to whole pages by the file system). True when the disk did run
  // full.
  bool Fill(const std::string& fillerPath, std::size_t room = 0) const;

 private:
  std::string directory_;
  bool mounted_ = false;
  std::string whyNot_;
};

}  // namespace testing_support
