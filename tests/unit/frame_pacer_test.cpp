#include "platform/exec/frame_pacer.h"

#include <gtest/gtest.h>

namespace {

using platform::FramePacer;
using namespace std::chrono_literals;

TEST(FramePacer, AFloodIsDrawnOnceAnIntervalAndTheLastChangeIsNotHeldBack) {
  FramePacer frames;
  const FramePacer::Clock::time_point start{};
  // Nothing changed: nothing to draw, and waits are not cut short.
  EXPECT_FALSE(frames.Due(start + 1s));
  EXPECT_EQ(frames.WaitMs(start + 1s, 200), 200);

  // The first change after a quiet spell is drawn at once.
  frames.Changed();
  EXPECT_TRUE(frames.Due(start + 1s));
  // Changes within the interval wait for its end, and a wait ends when the frame falls due.
  frames.Changed();
  EXPECT_FALSE(frames.Due(start + 1s + 5ms));
  EXPECT_EQ(frames.WaitMs(start + 1s + 5ms, 200), 11);
  EXPECT_EQ(frames.WaitMs(start + 1s + 5ms, 3), 3);
  EXPECT_TRUE(frames.Due(start + 1s + 16ms));
  EXPECT_FALSE(frames.Due(start + 1s + 17ms));  // drawn: nothing pending

  // A flood of a second, with a change every millisecond, is at most one frame per interval.
  int drawn = 0;
  for (int ms = 0; ms < 1000; ++ms) {
    frames.Changed();
    if (frames.Due(start + 2s + std::chrono::milliseconds(ms))) ++drawn;
  }
  EXPECT_LE(drawn, 1000 / 16 + 1);
  EXPECT_GE(drawn, 1000 / 17);
  EXPECT_EQ(frames.WaitMs(start + 3s + 1h, 200), 0);  // the last change is due at once
}

}  // namespace
