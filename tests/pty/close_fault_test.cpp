// A file system that tells of a failed write only when the file is closed (NFS does), played by a
// preloaded close() that reports EIO for one file: each program takes it as the write fault it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"
#include "tests/support/zankit_session.h"

namespace {

using testing_support::ExpectTerminalGivenBack;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReachOutputPrompt;
using testing_support::ReadFile;
using testing_support::ReadWholeFile;
using testing_support::TempDirectory;

using Environment = std::vector<std::pair<std::string, std::string>>;

// close() of the file at `path` fails with EIO, once it has closed it.
Environment CloseFailsFor(const std::string& path) {
  const char* const asan = std::getenv("ASAN_OPTIONS");
  return {
      {"LD_PRELOAD", CLOSE_FAILS_LIBRARY},
      {"CLOSE_FAILS_FOR", path},
      // A sanitizer build's runtime would refuse to start behind a preloaded library.
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
  };
}

constexpr std::string_view kHelloInC =
    "#include \"stdio.h\"\r\nmain()\r\n{\r\nprintf(\"Hello\\n\");\r\n\r\n}\r\n";

TEST(CloseFaults, ZankitConvertReportsItRemovesANamedFileAndExitsOne) {
  TempDirectory dir;
  dir.File("in.txt", "Hello\r\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string failing;  // the file whose close fails
    std::string message;
  };
  const Case cases[] = {
      {"a named file",
       {"c", "in.txt", "WORK."},
       dir / "WORK.C",
       "zankit: cannot write 'WORK.C': Input/output error; the incomplete program is removed\n"},
      {"standard output",
       {"c", "in.txt"},
       dir / "stdout.c",
       "zankit: cannot write standard output: Input/output error; the program written is "
       "incomplete\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int out = open((dir / "stdout.c").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    ProgramRun run;
    run.argv = {ZANKIT_BIN, "convert"};
    run.argv.insert(run.argv.end(), c.args.begin(), c.args.end());
    run.cwd = dir.path();
    run.outputFd = out;
    run.env = CloseFailsFor(c.failing);
    const ProgramResult result = testing_support::Run(run);
    close(out);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_FALSE(ReadFile(dir / "WORK.C").has_value());
  }
  // Without the fault the same runs succeed: the preloaded close() fails only that one file.
  ProgramRun run;
  run.argv = {ZANKIT_BIN, "convert", "c", "in.txt", "WORK."};
  run.cwd = dir.path();
  run.env = CloseFailsFor(dir / "another");
  const ProgramResult result = testing_support::Run(run);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(dir / "WORK.C"), kHelloInC);
}

// The descriptor whose close() failed is gone, yet another name of the file is left empty too.
TEST(CloseFaults, ZankitConvertLeavesTheProgramUnderNoOtherName) {
  TempDirectory dir;
  dir.File("in.txt", "Hello\r\n");
  dir.File("KEEP.C", "old\r\n");
  ASSERT_EQ(link((dir / "KEEP.C").c_str(), (dir / "WORK.C").c_str()), 0);
  ProgramRun run;
  run.argv = {ZANKIT_BIN, "convert", "c", "in.txt", "WORK.C"};
  run.cwd = dir.path();
  run.env = CloseFailsFor(dir / "WORK.C");
  const ProgramResult result = testing_support::Run(run);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(
      result.err,
      "zankit: cannot write 'WORK.C': Input/output error; the incomplete program is removed\n");
  EXPECT_FALSE(ReadFile(dir / "WORK.C").has_value());
  EXPECT_EQ(ReadFile(dir / "KEEP.C").value_or("(no file)").size(), 0u);  // kept, empty
}

// In the file tool the close's fault asks as a full disk does; the bytes have left the program,
// so Retry goes on as Ignore does, and Abort ends with exit code 8.
TEST(CloseFaults, TheFileToolsConvertAsksAboutAWriteFault) {
  for (const char answer : {'I', 'r', 'A'}) {
    SCOPED_TRACE(answer);
    TempDirectory dir;
    dir.File("in.txt", "Hello\r\n");
    PtyOptions options;
    options.argv = {ZANKIT_BIN};
    options.unsetEnv = {"COMSPEC", "ZANKIT_PRINTER"};
    options.cwd = dir.path();
    options.env = CloseFailsFor(dir / "OUT.C");
    PtyScreen term(options);
    ReachOutputPrompt(term, "in.txt");
    term.Type("OUT.\r");
    ASSERT_TRUE(term.WaitForRowText(
        6, 4, "Write fault error writing file OUT.C Abort, Retry, Ignore, Fail?"))
        << term.Dump();
    term.Type(std::string(1, answer));
    if (answer == 'A') {
      EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
      ExpectTerminalGivenBack(term);
    } else {
      testing_support::LeaveTheFileTool(term);
    }
    // What the file system kept; here all of it, since only the report was faked.
    EXPECT_EQ(ReadWholeFile(dir / "OUT.C"), kHelloInC);
  }
}

TEST(CloseFaults, CymbrelClosesStandardOutputAndReportsItsFault) {
  TempDirectory dir;
  const std::string out = dir / "out.txt";
  ProgramRun run;
  run.argv = {CYMBREL_BIN};
  run.input = "xn";
  run.outputFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(run.outputFd, 0);
  run.env = CloseFailsFor(out);
  const ProgramResult result = testing_support::Run(run);
  close(run.outputFd);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "cymbrel: standard output: Input/output error\n");
  EXPECT_NE(ReadWholeFile(out).find("Try again (y/n)? -->"), std::string::npos);
}

}  // namespace
