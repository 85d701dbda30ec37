// The program of a large text printed from the real zankit ("PRN" at "out> "): it reaches every
// kind of printer whole, the program's memory stays flat whatever the size of the job, and no
// temporary file of the job is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"
#include "tests/support/zankit_session.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZANKIT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANKIT_TEST_ASAN 1
#endif
#endif

namespace {

using testing_support::LeaveTheFileTool;
using testing_support::NumberedLine;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReachOutputPrompt;
using testing_support::TempDirectory;

// 64 MB of text, whose program in C is some 85 MB: a job held in memory whole shows many times
// over in the program's peak resident size.
constexpr int kLines = 1'300'000;
// The memory a job may add to the program's peak: its copy kept in memory (1 MB) and a few
// blocks, with room to spare.
constexpr long kGrowthAllowedKb = 16 * 1024;

void WriteNumberedText(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < kLines; ++i) out << NumberedLine(i) << '\n';
}

long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The files the process holds open in `directory` (a deleted one included).
int OpenFilesIn(pid_t pid, const std::string& directory) {
  int count = 0;
  std::error_code ignored;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (target.rfind(directory + "/", 0) == 0) ++count;
  }
  return count;
}

bool SameContents(const std::string& a, const std::string& b) {
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  std::string blockA(1 << 16, '\0');
  std::string blockB(1 << 16, '\0');
  for (;;) {
    left.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
    right.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
    if (left.gcount() != right.gcount()) return false;
    if (left.gcount() == 0) return true;
    if (blockA.compare(0, static_cast<std::size_t>(left.gcount()), blockB, 0,
                       static_cast<std::size_t>(right.gcount())) != 0) {
      return false;
    }
  }
}

// One kind of printer: `Arrange` sets it up in the directory and gives ZANKIT_PRINTER (nullptr:
// unset, the default queue) and the PATH to use; the job ends up in the file "printed".
struct Printer {
  const char* name;
  std::function<void(const TempDirectory&)> arrange;
  std::function<std::string(const TempDirectory&)> variable;  // "" leaves it unset
};

const Printer kPrinters[] = {
    {"a printer file, written as the program is made",
     [](const TempDirectory& dir) { dir.File("printed", ""); },
     [](const TempDirectory& dir) { return dir / "printed"; }},
    {"a command, given the job on its input", [](const TempDirectory&) {},
     [](const TempDirectory& dir) { return "|cat > '" + dir / "printed" + "'"; }},
    {"the default queue",
     [](const TempDirectory& dir) {
       dir.File("bin/lp", "#!/bin/sh\ncat > '" + dir / "printed" + "'\n", 0755);
     },
     [](const TempDirectory&) { return std::string(); }},
};

TEST(LargePrintJob, ReachesThePrinterWholeWithFlatMemoryAndLeavesNoTemporaryFile) {
  TempDirectory dir;
  WriteNumberedText(dir / "in.txt");
  // The same program written to a file by the command line: what the printer must receive.
  testing_support::ProgramRun convert;
  convert.argv = {ZANKIT_BIN, "convert", "c", dir / "in.txt", dir / "want.C"};
  const testing_support::ProgramResult reference = testing_support::Run(convert);
  ASSERT_EQ(reference.exitCode, 0) << reference.err;

  for (const Printer& printer : kPrinters) {
    SCOPED_TRACE(printer.name);
    TempDirectory job;
    std::filesystem::create_directory(job / "bin");
    std::filesystem::create_directory(job / "tmp");
    printer.arrange(job);
    PtyOptions options;
    options.argv = {ZANKIT_BIN};
    options.cwd = dir.path();
    options.unsetEnv = {"COMSPEC"};
    options.env = {{"TMPDIR", job / "tmp"}, {"PATH", job / "bin" + ":/usr/bin:/bin"}};
    const std::string variable = printer.variable(job);
    if (variable.empty()) {
      options.unsetEnv.emplace_back("ZANKIT_PRINTER");
    } else {
      options.env.emplace_back("ZANKIT_PRINTER", variable);
    }
#ifdef ZANKIT_TEST_ASAN
    // Without a quarantine freed memory is used again at once, so the peak shows what is kept.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back("ASAN_OPTIONS",
                             std::string(inherited ? inherited : "") + ":quarantine_size_mb=0");
#endif
    PtyScreen term(options);
    ReachOutputPrompt(term, "in.txt");
    if (HasFatalFailure()) return;
    const long before = PeakResidentKb(term.Pid());
    ASSERT_GT(before, 0);
    term.Type("PRN\r");
    ASSERT_TRUE(term.WaitForRowText(6, 4, "Is there another file ? ", std::chrono::seconds(120)))
        << term.Dump();
    const long after = PeakResidentKb(term.Pid());
    EXPECT_LT(after - before, kGrowthAllowedKb) << before << " kB before, " << after << " after";
    EXPECT_EQ(OpenFilesIn(term.Pid(), job / "tmp"), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(job / "tmp"), {}), 0);
    LeaveTheFileTool(term);
    EXPECT_TRUE(SameContents(job / "printed", dir / "want.C"))
        << std::filesystem::file_size(job / "printed") << " bytes printed of "
        << std::filesystem::file_size(dir / "want.C");
  }
}

}  // namespace
