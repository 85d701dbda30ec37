/*
 * Answers questions about another process from what the kernel shows: files under /proc, signal 0
 * and FIONREAD. Each question takes one snapshot, so a test asks again until the answer it wants
 * comes. A /proc file that cannot be read counts as a no.
 */
#include "tests/support/process_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

#include "tests/support/temp_directory.h"

namespace testing_support {
namespace {

// The system call the process is blocked in, with its first three arguments; false while it runs.
bool BlockedIn(pid_t pid, long& number, unsigned long (&args)[3]) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string fields[4];
  for (std::string& field : fields) {
    // "running" is a single field, so the second extraction fails here.
    if (!(in >> field)) return false;
  }
  try {
    number = std::stol(fields[0]);
    // The number is decimal, the arguments hexadecimal: "0 0x3 ..." gives number 0 and args[0] 3.
    for (int i = 0; i < 3; ++i) args[i] = std::stoul(fields[i + 1], nullptr, 16);
  } catch (const std::exception&) {
    return false;  // "running"
  }
  return true;
}

bool SameFile(pid_t pid, unsigned long fd, int ours) {
  struct stat theirs {};
  struct stat mine {};
  // Inode numbers are unique only within a device, so both must match.
  return stat(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).c_str(), &theirs) ==
             0 &&
         fstat(ours, &mine) == 0 && theirs.st_ino == mine.st_ino && theirs.st_dev == mine.st_dev;
}

}  // namespace

bool WaitsForMoreOf(pid_t pid, int fifo) {
  int unread = -1;
  if (ioctl(fifo, FIONREAD, &unread) != 0 || unread != 0) return false;
  long number = -1;
  unsigned long args[3] = {};
  if (!BlockedIn(pid, number, args)) return false;
  if (number == SYS_read) return SameFile(pid, args[0], fifo);
#ifdef SYS_poll
  // poll(fds, nfds, timeout): a timeout of -1, as the int the register holds.
  if (number == SYS_poll) return static_cast<std::int32_t>(args[2]) == -1;
#endif
  // ppoll(fds, nfds, timeout): no timeout at all.
  if (number == SYS_ppoll) return args[2] == 0;
  return false;
}

int ReplaceByHeldFifo(const std::string& path) {
  // mkfifo fails on an existing path, so the unlink comes first.
  if (unlink(path.c_str()) != 0 || mkfifo(path.c_str(), 0600) != 0) return -1;
  return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

pid_t PidWrittenTo(const std::string& file) {
  const std::string text = ReadWholeFile(file);
  // Without its newline, "12" may be the start of "1234".
  if (text.empty() || text.back() != '\n') return 0;
  try {
    return static_cast<pid_t>(std::stol(text));
  } catch (const std::exception&) {
    return 0;
  }
}

bool ProcessGone(pid_t pid) {
  // EPERM means the process exists, and an unreaped one still accepts signal 0.
  return kill(pid, 0) != 0 && errno == ESRCH;
}

bool ProcessEnded(pid_t pid) {
  return ProcessGone(pid) || InState(pid, 'Z');
}

bool ProcessGroupGone(pid_t group) {
  return kill(-group, 0) != 0 && errno == ESRCH;
}

bool InState(pid_t pid, char state) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name may itself hold spaces and parentheses: in "42 (a) b) T 1" the last ')' leads to 'T'.
  const std::size_t name = line.rfind(')');
  return name != std::string::npos && line.size() > name + 2 && line[name + 2] == state;
}

}  // namespace testing_support
