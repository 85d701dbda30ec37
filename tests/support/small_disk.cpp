/*
 * Gives a test a tmpfs of limited size and can fill it until writes fail with ENOSPC. The
 * constructor first moves the process into its own mount namespace, then mounts; a failure in
 * either step is kept as text instead of thrown, and the destructor unmounts only what was
 * mounted.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace testing_support {
namespace {

// Reads errno, so it must be called straight after the failing call.
std::string Failure(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The flush forces the write to happen before the stream state is read, so a refusal by the kernel
// is seen here.
bool WriteProcFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// Once a process: a second namespace would only hide the first one's mounts. Empty on success.
const std::string& EnterOwnMountNamespace() {
  // The static's initialiser runs once, so a failure is remembered too and every later SmallDisk
  // reports the same reason.
  static const std::string whyNot = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) {
      // Without the privilege, a user namespace of our own grants it (as its root).
      const uid_t uid = geteuid();
      // Both ids are read before unshare, because inside the new user namespace they are unmapped
      // until the maps below are written.
      const gid_t gid = getegid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return Failure("unshare(CLONE_NEWNS) and unshare(CLONE_NEWUSER|CLONE_NEWNS)");
      }
      // The order matters: an unprivileged process may write gid_map only after setgroups has been
      // denied.
      if (!WriteProcFile("/proc/self/setgroups", "deny") ||
          !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "cannot map the user into its own user namespace";
      }
    }
    // Mounts made here must not travel back to the namespace we came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return Failure("making / private");
    }
    return {};
  }();
  return whyNot;
}

}  // namespace

SmallDisk::SmallDisk(const std::string& directory, std::size_t bytes) : directory_(directory) {
  whyNot_ = EnterOwnMountNamespace();
  if (!whyNot_.empty()) return;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    whyNot_ = Failure("mounting a tmpfs");
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // A lazy unmount detaches the directory even while some file on the disk is still open.
  if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
}

bool SmallDisk::Fill(const std::string& fillerPath, std::size_t room) const {
  const int fd = open(fillerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::vector<char> chunk(4096, 'f');
  off_t size = 0;
  bool full = false;
  for (;;) {
    const ssize_t wrote = write(fd, chunk.data(), chunk.size());
    if (wrote > 0) {
      size += wrote;
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    // Only running out of space counts as full; any other write error ends the loop and makes the
    // result false.
    full = wrote < 0 && errno == ENOSPC;
    break;
  }
  // Cutting the filler's tail frees the room: with 65536 bytes written and room 4096, 61440 are
  // kept. A room larger than the file empties it.
  const off_t keep = size > static_cast<off_t>(room) ? size - static_cast<off_t>(room) : 0;
  const bool trimmed = room == 0 || ftruncate(fd, keep) == 0;
  close(fd);
  return full && trimmed;
}

}  // namespace testing_support
