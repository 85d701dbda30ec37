/*
 * Wraps POSIX calls so that interruptions, deadlines and the restoring of signal state are handled
 * in one place. WriteAll gets its poll timeouts from RemainingMs, and IsTheProgramsOwnChannel
 * searches what OpenDescriptors lists. The signal classes save the earlier state when constructed
 * and put it back when destroyed, so overlapping ones must end in reverse order, as nested scopes
 * do.
 */
#include "platform/core/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace platform {

bool WriteAll(int fd, std::string_view bytes, std::optional<SteadyTime> deadline,
              void (*betweenWaits)()) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (betweenWaits != nullptr) betweenWaits();
      int timeoutMs = -1;
      if (deadline) {
        timeoutMs = RemainingMs(*deadline);
        // Looked at only when the descriptor is full, so bytes it can take at once still go out
        // after the deadline.
        if (timeoutMs == 0) {
          errno = ETIMEDOUT;
          return false;
        }
      }
      if (betweenWaits != nullptr) {
        // With 120 ms left the waits are about 50, 50 and 20 ms; without a deadline each is 50 ms
        // instead of endless.
        timeoutMs = timeoutMs < 0 ? kWriteWaitSliceMs : std::min(timeoutMs, kWriteWaitSliceMs);
      }
      pollfd writable{fd, POLLOUT, 0};
      // Ready, timed out or interrupted all lead back to write, which alone decides what happens
      // next.
      if (poll(&writable, 1, timeoutMs) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  if (DIR* listing = opendir("/proc/self/fd")) {
    const int own = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      // Skips "." and "..", which are no numbers, and the listing's own descriptor, which is
      // closed before the result is used.
      if (end != entry->d_name && *end == '\0' && fd != own) open.push_back(static_cast<int>(fd));
    }
    closedir(listing);
    return open;
  }
  rlimit limit{};
  const rlim_t most = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  // The cap keeps the loop short where the limit is huge or infinite.
  for (rlim_t fd = 0; fd < std::min<rlim_t>(most, 65536); ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) >= 0) open.push_back(static_cast<int>(fd));
  }
  return open;
}

bool IsTheProgramsOwnChannel(int fd) {
  struct stat st {};
  // Regular files and devices are ruled out first, since two separate opens of one share an inode
  // without either feeding the other.
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)) return false;
  for (const int held : OpenDescriptors()) {
    struct stat other {};
    if (held == fd || fstat(held, &other) != 0 || other.st_dev != st.st_dev ||
        other.st_ino != st.st_ino) {
      continue;
    }
    // One the program only writes to (a standard output that is a pipe) has its reader elsewhere.
    const int flags = fcntl(held, F_GETFL);
    // O_RDONLY is no bit of its own, so the access mode is masked and compared; a descriptor open
    // for both ways counts as a reader.
    if (flags >= 0 && (flags & O_ACCMODE) != O_WRONLY) return true;
  }
  return false;
}

int RemainingMs(SteadyTime deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  // A passed deadline must give 0, as poll takes a negative timeout as endless. The upper bound,
  // about 12 days, fits an int.
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

void SleepMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in `pause`, so the next round sleeps only the
  // rest.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void SetSignalAction(int sig, SignalHandler handler, int flags, const sigset_t* mask,
                     struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (mask != nullptr) {
    action.sa_mask = *mask;
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags = flags;
  sigaction(sig, &action, previous);
}

SignalHandler CurrentSignalHandler(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 ? current.sa_handler : SIG_DFL;
}

SignalsIgnored::SignalsIgnored(std::initializer_list<int> signals, bool active) {
  if (!active) return;
  saved_.reserve(signals.size());
  for (int sig : signals) {
    Saved& saved = saved_.emplace_back(Saved{sig, {}});
    SetSignalAction(sig, SIG_IGN, 0, nullptr, &saved.previous);
  }
}

SignalsIgnored::~SignalsIgnored() {
  // Backwards, so that a signal listed twice ends with its original action: its second entry saved
  // only SIG_IGN.
  for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
    sigaction(saved->sig, &saved->previous, nullptr);
  }
}

SignalsHeld::SignalsHeld(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signals) sigaddset(&set, sig);
  // Saves the whole mask, so a signal that was already blocked before stays blocked afterwards.
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

AllSignalsHeld::AllSignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  // A forked child inherits this full mask and must clear it before exec, as BecomeChild does.
  pthread_sigmask(SIG_SETMASK, &all, &previous_);
}

AllSignalsHeld::~AllSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace platform
