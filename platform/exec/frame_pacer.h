// When a child's output is drawn on the terminal: at most one frame an interval however fast the
// child writes, so a flood costs the terminal a bounded number of repaints, and nothing the child
// wrote waits longer than an interval to be shown.
#pragma once

#include <algorithm>
#include <chrono>

namespace platform {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{16};

  // The child's screen has changed since the last frame.
  void Changed() { pending_ = true; }

  // Whether a frame is to be drawn now; if so, it counts as drawn.
  bool Due(Clock::time_point now) {
    if (!pending_ || now < next_) return false;
    pending_ = false;
    next_ = now + kInterval;
    return true;
  }

  // How long a wait for something else may last: `idleMs`, or less when a frame falls due sooner.
  int WaitMs(Clock::time_point now, int idleMs) const {
    if (!pending_) return idleMs;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_ - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, idleMs));
  }

 private:
  bool pending_ = false;
  Clock::time_point next_{};
};

}  // namespace platform
