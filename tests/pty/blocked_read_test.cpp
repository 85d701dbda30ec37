// A text on a file system that stops answering: a regular file whose read() blocks in the kernel,
// where poll() cannot see it, as a stalled network or FUSE file system or /proc/kmsg does. A
// preloaded read() plays it: it gives the file's first bytes, then blocks for good with every
// signal held. Ctrl-C and the ending signals still end the program at once, as for a text that
// stalls in a FIFO.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"
#include "tests/support/zankit_session.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ExpectTerminalGivenBack;
using testing_support::kClosingInC;
using testing_support::NumberedLinesInC;
using testing_support::NumberedText;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReachOutputPrompt;
using testing_support::ReadFile;
using testing_support::ReadWholeFile;
using testing_support::TempDirectory;

using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr int kLinesGiven = 300;

// in.txt holds twice the lines given; its reads block after the first kLinesGiven, and the file
// "blocked" appears when they do.
Environment ReadsOfTheTextBlock(const TempDirectory& dir) {
  dir.File("in.txt", NumberedText(2 * kLinesGiven));
  const char* const asan = std::getenv("ASAN_OPTIONS");
  return {
      {"LD_PRELOAD", READ_BLOCKS_LIBRARY},
      {"READ_BLOCKS_FOR", dir / "in.txt"},
      {"READ_BLOCKS_AFTER", std::to_string(NumberedText(kLinesGiven).size())},
      {"READ_BLOCKS_SAYS", dir / "blocked"},
      // A sanitizer build's runtime would refuse to start behind a preloaded library.
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
  };
}

bool Blocked(PtyScreen& term, const TempDirectory& dir) {
  return term.WaitUntil([&] { return ReadFile(dir / "blocked").has_value(); });
}

// Ctrl-C ends with 6, keeping the program of all that was read, as the file tool's Convert keeps
// it; an ending signal ends by that signal. The terminal gets its modes back either way.
TEST(BlockedRead, TheFileToolsConvertEndsAtOnceOnCtrlCOrAnEndingSignal) {
  const std::pair<int, int> cases[] = {{0, 6}, {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}};
  for (const auto& [sig, status] : cases) {
    SCOPED_TRACE(sig == 0 ? std::string("Ctrl-C") : strsignal(sig));
    TempDirectory dir;
    PtyOptions options;
    options.argv = {ZANKIT_BIN};
    options.unsetEnv = {"COMSPEC", "ZANKIT_PRINTER"};
    options.cwd = dir.path();
    options.env = ReadsOfTheTextBlock(dir);
    PtyScreen term(options);
    ReachOutputPrompt(term, "in.txt");
    if (HasFatalFailure()) return;
    term.Type("OUT.C\r");
    ASSERT_TRUE(Blocked(term, dir)) << term.Dump();
    if (sig == 0) {
      // The bottom row says what is waited for, so that the wait is not taken for a hang.
      EXPECT_TRUE(term.WaitForText("reading in.txt... 1 s", 10s)) << term.Dump();
      term.Type("\x03");
    } else {
      ASSERT_EQ(kill(term.Pid(), sig), 0);
    }
    EXPECT_EQ(term.WaitExit(), status) << term.Dump();
    ExpectTerminalGivenBack(term);
    const std::string reference = NumberedLinesInC(kLinesGiven);
    EXPECT_TRUE(ReadWholeFile(dir / "OUT.C") == reference)
        << ReadWholeFile(dir / "OUT.C").size() << " bytes, " << reference.size() << " expected";
  }
}

// zankit convert ends by the signal, its unfinished output file removed.
TEST(BlockedRead, ZankitConvertEndsAtOnceOnAnEndingSignal) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    TempDirectory dir;
    const Environment environment = ReadsOfTheTextBlock(dir);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      for (const int each : {SIGINT, SIGTERM}) signal(each, SIG_DFL);
      execl(ZANKIT_BIN, ZANKIT_BIN, "convert", "c", "in.txt", "out.c", nullptr);
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ReadFile(dir / "blocked").has_value() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(ReadFile(dir / "blocked").has_value());
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline + 10s) kill(pid, SIGKILL);
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(ReadFile(dir / "out.c").has_value());
  }
}

}  // namespace
