// A directory of the fuzz target's own for the files an input makes, on tmpfs where the host has
// one, removed with everything in it when the target ends normally.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"

namespace fuzzing {

class PrivateDirectory {
 public:
  PrivateDirectory() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/zankit-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  ~PrivateDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The names in it, "." and ".." left out.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* dir = opendir(path_.c_str());
    FUZZ_CHECK(dir != nullptr);
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
  }

 private:
  std::string path_;
};

// The working directory is the private one while it lives, and the one the target started in
// afterwards (libFuzzer names its corpus and artifacts relative to that one).
class InsideDirectory {
 public:
  explicit InsideDirectory(const PrivateDirectory& dir) {
    StartingDirectory();  // taken before the first change
    FUZZ_CHECK(chdir(dir.path().c_str()) == 0);
  }
  ~InsideDirectory() { FUZZ_CHECK(fchdir(StartingDirectory()) == 0); }
  InsideDirectory(const InsideDirectory&) = delete;
  InsideDirectory& operator=(const InsideDirectory&) = delete;

 private:
  static int StartingDirectory() {
    static const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    return fd;
  }
};

}  // namespace fuzzing
