/*
 * Wraps POSIX writing, waiting and signal handling so that interruptions and full descriptors do
 * not reach the caller. WriteAll takes its poll timeouts from RemainingMs, and the two signal
 * classes change process or thread state in the constructor and put it back in the destructor.
 */
#include "platform/core/posix.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
        if (timeoutMs == 0) return false;
      }
      if (betweenWaits != nullptr) {
        // A negative timeout means no deadline and must not win the minimum; with 120 ms left the
        // wait is 50 ms.
        timeoutMs = timeoutMs < 0 ? kWriteWaitSliceMs : std::min(timeoutMs, kWriteWaitSliceMs);
      }
      pollfd writable{fd, POLLOUT, 0};
      if (poll(&writable, 1, timeoutMs) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

int RemainingMs(SteadyTime deadline) {
  // The cast drops fractions, so less than a millisecond left counts as 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

void SleepMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep stores the unslept rest in pause, so each retry sleeps only what remains.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

SignalsIgnored::SignalsIgnored(std::initializer_list<int> signals, bool active) {
  if (!active) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  saved_.reserve(signals.size());
  for (int sig : signals) {
    Saved& saved = saved_.emplace_back(Saved{sig, {}});
    sigaction(sig, &ignore, &saved.previous);
  }
}

SignalsIgnored::~SignalsIgnored() {
  // Restored backwards, so a signal listed twice ends with the disposition it had first.
  for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
    sigaction(saved->sig, &saved->previous, nullptr);
  }
}

AllSignalsHeld::AllSignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous_);
}

AllSignalsHeld::~AllSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace platform
