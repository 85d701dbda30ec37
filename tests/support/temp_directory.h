// A short-named temporary directory of real files for one test, removed afterwards, and the
// reading and writing of whole files that tests need around it.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testing_support {

// The file's bytes; nothing when it cannot be opened, so a test can tell "never written" from
// "written empty".
inline std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// For comparisons where a missing file fails as well as any wrong contents: it reads as empty.
inline std::string ReadWholeFile(const std::string& path) {
  return ReadFile(path).value_or("");
}

// Creates (or replaces) the file with exactly these bytes and gives it the mode, whatever the
// umask; returns its path.
inline std::string WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  chmod(path.c_str(), mode);
  return path;
}

class TempDirectory {
 public:
  // /tmp/zkXXXXXX: 13 characters, so that a file in it still has a name the file tool's 25
  // character prompt can take.
  TempDirectory() {
    char pattern[] = "/tmp/zkXXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    // Directories a test made unwritable would keep their entries.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  // The path a file of that name has in the directory; nothing is created.
  std::string Path(std::string_view name) const { return path_ + "/" + std::string(name); }
  std::string operator/(std::string_view name) const { return Path(name); }

  // Creates (or replaces) a file of that name with the contents and the mode; returns its path.
  std::string File(std::string_view name, std::string_view contents = "text\r\n",
                   mode_t mode = 0644) const {
    return WriteFile(Path(name), contents, mode);
  }

  // The names in the directory, for "nothing was created".
  std::size_t EntryCount() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path_)) ++count;
    return count;
  }

 private:
  std::string path_;
};

// Makes the directory the working directory while it lives, for code that names its files
// relative to it (the converter's output names), and goes back to the one before.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path)
      : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(path);
  }
  ~ScopedWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string previous_;
};

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The raw user.DOSATTRIB of the file, as getfattr shows it; nothing when it has none.
inline std::optional<std::string> DosAttrib(const std::string& path) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

// Sets it as another tool would; a user's read-only file is made writable for the moment, since
// user extended attributes need write permission.
inline void SetDosAttrib(const std::string& path, std::string_view value) {
  const mode_t mode = ModeOf(path);
  chmod(path.c_str(), mode | S_IWUSR);
  const bool set = setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
  chmod(path.c_str(), mode);
  if (!set) throw std::runtime_error("setxattr failed");
}

// Whether files in the directory can carry user extended attributes (tmpfs of older kernels and
// some container file systems cannot).
inline bool HasUserXattrs(const TempDirectory& dir) {
  const std::string probe = dir.File(".xattr-probe");
  const bool works = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  unlink(probe.c_str());
  return works;
}

inline bool RunningAsRoot() {
  return geteuid() == 0;
}

}  // namespace testing_support
