// A print job's copy, kept for a retry: in memory while it is small, past that in a temporary file
// that no directory shows, given back whole.
#include "platform/files/print_spool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

namespace {

using platform::PrintSpool;
using testing_support::ScopedEnvironment;
using testing_support::TempDirectory;

// Bytes that tell their places apart, so a block replayed twice or out of order shows.
std::string Pattern(std::size_t size, std::size_t from = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((from + i) * 7 % 251);
  return bytes;
}

std::string Replayed(PrintSpool& spool, bool& whole) {
  std::string back;
  whole = spool.Replay([&](std::string_view block) {
    EXPECT_LE(block.size(), PrintSpool::kBlockBytes);
    back.append(block);
    return true;
  });
  return back;
}

std::size_t Entries(const std::string& directory) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(directory), {}));
}

TEST(PrintSpool, ASmallJobStaysInMemoryALargeOneGoesToAFileNoDirectoryShows) {
  TempDirectory tmp;
  ScopedEnvironment env;
  env.Set("TMPDIR", tmp.path());
  PrintSpool spool;
  const std::size_t piece = 64 * 1024;
  const std::size_t total = 3 * PrintSpool::kMemoryBytes + 123;
  std::size_t added = 0;
  for (; added + piece <= PrintSpool::kMemoryBytes; added += piece) {
    ASSERT_TRUE(spool.Append(Pattern(piece, added)));
  }
  EXPECT_EQ(spool.fileDescriptor(), -1);
  for (; added < total; added += piece) {
    ASSERT_TRUE(spool.Append(Pattern(std::min(piece, total - added), added)));
  }
  EXPECT_GE(spool.fileDescriptor(), 0);
  EXPECT_EQ(spool.directory(), tmp.path());
  EXPECT_EQ(Entries(tmp.path()), 0u);
  EXPECT_EQ(spool.size(), total);
  // Given back whole, and as often as asked: each retry sends the job from its first byte.
  for (int replay = 0; replay < 2; ++replay) {
    bool whole = false;
    EXPECT_TRUE(Replayed(spool, whole) == Pattern(total));
    EXPECT_TRUE(whole);
  }
}

TEST(PrintSpool, ATakerThatRefusesABlockStopsTheReplay) {
  PrintSpool spool;
  ASSERT_TRUE(spool.Append(Pattern(3 * PrintSpool::kBlockBytes)));
  int blocks = 0;
  EXPECT_FALSE(spool.Replay([&](std::string_view) { return ++blocks < 2; }));
  EXPECT_EQ(blocks, 2);
}

TEST(PrintSpool, AnUnusableTmpdirFallsBackToTheSystemsOwn) {
  TempDirectory tmp;
  ScopedEnvironment env;
  env.Set("TMPDIR", tmp.Path("missing"));
  PrintSpool spool;
  ASSERT_TRUE(spool.Append(Pattern(PrintSpool::kMemoryBytes + 1)));
  EXPECT_GE(spool.fileDescriptor(), 0);
  EXPECT_NE(spool.directory(), tmp.Path("missing"));
  bool whole = false;
  EXPECT_TRUE(Replayed(spool, whole) == Pattern(PrintSpool::kMemoryBytes + 1));
  EXPECT_TRUE(whole);
}

// A file size limit below the job: its copy cannot be kept whole, and says so instead of handing
// back part of the job as if it were all of it.
TEST(PrintSpool, ACopyThatCannotBeKeptWholeIsNeverReplayed) {
  TempDirectory tmp;
  ScopedEnvironment env;
  env.Set("TMPDIR", tmp.path());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  const rlimit small{PrintSpool::kMemoryBytes * 2, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  PrintSpool spool;
  bool kept = true;
  for (int i = 0; i < 4 && kept; ++i) kept = spool.Append(Pattern(PrintSpool::kMemoryBytes));
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(kept);
  EXPECT_FALSE(spool.complete());
  EXPECT_EQ(spool.error(), EFBIG);
  EXPECT_FALSE(spool.Append("more"));
  int blocks = 0;
  EXPECT_FALSE(spool.Replay([&](std::string_view) { return ++blocks > 0; }));
  EXPECT_EQ(blocks, 0);
}

}  // namespace
