// Ten thousand passes through the real zankit on a pseudo-terminal: the file tool's Info, a
// conversion into a file and a print job in turn, each back through the repeat question. Memory
// and open files must stay where they were after the warm-up, and nothing may be lost on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZANKIT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANKIT_TEST_ASAN 1
#endif
#endif

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReadWholeFile;
using testing_support::TempDirectory;

constexpr int kPasses = 10'000;
// Every kind of pass has run a hundred times by then: caches, the allocator's pools and the
// sanitizer's records of allocation sites have reached their size.
constexpr int kWarmUpPasses = 300;
// Half a megabyte. What may legitimately still grow after the warm-up is small and bounded: the
// pages of the emulated 64 KB DOS data segment, which the file names placed there for Info touch
// one after another until they wrap (some 25 KB over these passes), and the kernel's page counts,
// which lag by up to 64 pages. Keeping 60 bytes a pass would pass the mark, and a leaked 64
// KB output block every ten conversions would pass it many times over.
constexpr long kToleranceKb = 512;

// One pass's keys from the main menu up to the repeat question.
std::string PassKeys(int pass) {
  switch (pass % 3) {
    case 0:
      return "fnote.txt\rin";  // the file tool: Info, no other file
    case 1:
      return "fnote.txt\rccOUT.\rn";  // Convert, C, into OUT.C
    default:
      return "p1q";  // the printer tool: a form feed, quit
  }
}

struct Memory {
  long rssKb = -1;
  long peakKb = -1;
  long openFiles = -1;
};

long StatusField(const std::string& status, const std::string& name) {
  const std::size_t at = status.find("\n" + name + ":");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + name.size() + 2);
}

Memory MemoryOf(pid_t pid) {
  Memory memory;
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string status = "\n" + ReadWholeFile(proc + "/status");
  memory.rssKb = StatusField(status, "VmRSS");
  memory.peakKb = StatusField(status, "VmHWM");
  std::error_code error;
  memory.openFiles = std::distance(std::filesystem::directory_iterator(proc + "/fd", error),
                                   std::filesystem::directory_iterator());
  return memory;
}

std::string Figures(const char* when, const Memory& m) {
  return std::string(when) + ": VmRSS " + std::to_string(m.rssKb) + " kB, VmHWM " +
         std::to_string(m.peakKb) + " kB, " + std::to_string(m.openFiles) + " open files";
}

PtyOptions Zankit(const TempDirectory& dir) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC"};
  options.env = {{"ZANKIT_PRINTER", dir / "prn"}};
  options.cwd = dir.path();
#ifdef ZANKIT_TEST_ASAN
  // Without a quarantine freed memory is used again at once, and none is given back to the
  // system, so the resident size only grows when more is kept; leaks still end the program with
  // a failure at its exit.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  options.env.emplace_back("ASAN_OPTIONS",
                           std::string(inherited ? inherited : "") +
                               ":quarantine_size_mb=0:allocator_release_to_os_interval_ms=-1"
                               ":detect_leaks=1");
#endif
  return options;
}

TEST(Soak, TenThousandPassesKeepMemoryAndFilesFlat) {
  TempDirectory dir;
  dir.File("note.txt", "A short note,\r\nconverted again and again.\r\n");
  dir.File("prn", "");
  PtyScreen term(Zankit(dir));
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();

  std::string program;
  Memory warm;
  for (int pass = 1; pass <= kPasses; ++pass) {
    term.Type(PassKeys(pass));
    ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->"))
        << "pass " << pass << "\n"
        << term.Dump();
    term.Type("y");
    ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << "pass " << pass << "\n"
                                                                      << term.Dump();
    // The emulator has drawn it; the test keeps no transcript of ten thousand passes.
    term.DiscardRawOutput();
    if (pass == 1) program = ReadWholeFile(dir / "OUT.C");
    if (pass == kWarmUpPasses) warm = MemoryOf(term.Pid());
    if (pass % 1000 == 0) {
      std::cout << Figures(("pass " + std::to_string(pass)).c_str(), MemoryOf(term.Pid()))
                << std::endl;
    }
  }
  const Memory last = MemoryOf(term.Pid());
  std::cout << Figures("after the warm-up", warm) << "\n"
            << Figures("at the end", last) << std::endl;
  RecordProperty("rssGrowthKb", static_cast<int>(last.rssKb - warm.rssKb));

  ASSERT_GT(warm.rssKb, 0);
  EXPECT_LT(last.rssKb - warm.rssKb, kToleranceKb);
  EXPECT_LT(last.peakKb - warm.peakKb, kToleranceKb);
  EXPECT_EQ(last.openFiles, warm.openFiles);

  term.Type("xn");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
  // Nothing lost: every print job arrived, and the last conversion is the first one's twin.
  EXPECT_EQ(ReadWholeFile(dir / "prn"), std::string(kPasses / 3, '\x0c'));
  EXPECT_NE(program.find("printf(\"converted again and again.\\n\");"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(dir / "OUT.C"), program);
}

}  // namespace
