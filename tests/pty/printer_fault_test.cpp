// The printer tool of the real zankit with a printer that fails when it is opened, while it takes
// the bytes, or when the job is closed: the user is asked, Retry once the fault has gone prints
// the job exactly once and whole, and Abort ends the program with exit code 8.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/process_wait.h"
#include "tests/support/pty_screen.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::PidWrittenTo;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReadFile;
using testing_support::ReadWholeFile;
using testing_support::SmallDisk;
using testing_support::TempDirectory;
using testing_support::WriteFile;

constexpr int kPromptRow = 23;
constexpr std::string_view kPrompt = "Enter Selection --> ";
constexpr std::string_view kNotReady = "Not ready error writing device PRN";
constexpr std::string_view kQuestion = "Abort, Retry, Ignore, Fail?";
// Selection 8: ESC W 1, SI. Four bytes, so a job cut short or sent twice shows.
constexpr char kSelection = '8';
constexpr std::string_view kJob = "\x1b\x57\x01\x0f";

PtyOptions Zankit(const std::string& printer) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC"};
  options.env = {{"ZANKIT_PRINTER", printer}};
  return options;
}

// One way for the printer to fail. `Arrange` sets it up in the directory and gives the value of
// ZANKIT_PRINTER; `Mend` takes the fault away; `Printed` reads what the printer has printed.
struct PrinterFault {
  const char* name;
  bool needsSmallDisk;
  std::function<std::string(const TempDirectory&)> arrange;
  std::function<void(const TempDirectory&)> mend;
  std::function<std::string(const TempDirectory&)> printed;
};

// While the printer is the device that takes no bytes, it has printed nothing (and reading it
// would never end).
std::string PrinterFile(const TempDirectory& dir) {
  if (std::filesystem::is_symlink(dir / "prn")) return "";
  return ReadWholeFile(dir / "prn");
}

const PrinterFault kFaults[] = {
    {"at open: the device is missing", false, [](const TempDirectory& dir) { return dir / "prn"; },
     [](const TempDirectory& dir) { WriteFile(dir / "prn", ""); }, PrinterFile},
    {"at write: the device takes no bytes", false,
     [](const TempDirectory& dir) {
       std::filesystem::create_symlink("/dev/full", dir / "prn");
       return dir / "prn";
     },
     [](const TempDirectory& dir) {
       std::filesystem::remove(dir / "prn");
       WriteFile(dir / "prn", "");
     },
     PrinterFile},
    // A terminal is refused: the job's control codes would drive it.
    {"at open: the path is a terminal", false,
     [](const TempDirectory& dir) {
       std::filesystem::create_symlink("/dev/tty", dir / "prn");
       return dir / "prn";
     },
     [](const TempDirectory& dir) {
       std::filesystem::remove(dir / "prn");
       WriteFile(dir / "prn", "");
     },
     PrinterFile},
    {"at write: the disk is full", true,
     [](const TempDirectory& dir) {
       WriteFile(dir / "prn", "");
       return dir / "prn";
     },
     [](const TempDirectory& dir) { std::filesystem::remove(dir / "filler"); }, PrinterFile},
    // The command reads the whole job and only then fails, as a spooler that refuses it would.
    {"at close: the command ends with a failure", false,
     [](const TempDirectory& dir) {
       WriteFile(dir / "offline", "");
       return "|cat > '" + dir / "job" + "' && [ ! -e '" + dir / "offline" + "' ] && cat '" +
              dir / "job" + "' >> '" + dir / "printed" + "'";
     },
     [](const TempDirectory& dir) { std::filesystem::remove(dir / "offline"); },
     [](const TempDirectory& dir) { return ReadWholeFile(dir / "printed"); }},
};

void EnterPrinterTool(PtyScreen& term) {
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("p");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
}

void ExpectAsked(PtyScreen& term) {
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kQuestion)) << term.Dump();
  EXPECT_EQ(term.Text(kPromptRow - 1, 1, kNotReady.size()), kNotReady);
}

// Runs `afterAsked` for each fault with the printer tool at the question after the selection;
// returns why the full-disk case was left out, or "" when every case ran.
std::string AtEachFault(
    const std::function<void(const PrinterFault&, const TempDirectory&, PtyScreen&)>& afterAsked) {
  std::string noDisk;
  for (const PrinterFault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    TempDirectory dir;
    const SmallDisk disk(dir.path(), 64 * 1024);
    if (fault.needsSmallDisk && !disk.mounted()) {
      noDisk = disk.whyNot();
      continue;
    }
    const std::string printer = fault.arrange(dir);
    if (fault.needsSmallDisk) {
      EXPECT_TRUE(disk.Fill(dir / "filler"));
      if (::testing::Test::HasFailure()) return noDisk;
    }
    PtyScreen term(Zankit(printer));
    EnterPrinterTool(term);
    term.Type(std::string(1, kSelection));
    ExpectAsked(term);
    if (::testing::Test::HasFatalFailure()) return noDisk;
    EXPECT_EQ(term.RawOutput().find(kJob), std::string::npos) << "the job reached the terminal";
    afterAsked(fault, dir, term);
  }
  return noDisk;
}

TEST(PrinterFaults, RetryAfterTheFaultHasGonePrintsTheJobOnceAndWhole) {
  const std::string noDisk =
      AtEachFault([](const PrinterFault& fault, const TempDirectory& dir, PtyScreen& term) {
        // Retried while the fault lasts: asked again, and nothing of the failed tries stays.
        term.Type("r");
        ASSERT_TRUE(term.WaitForRowText(kPromptRow - 2, 1, std::string(kQuestion) + "r"))
            << term.Dump();
        ExpectAsked(term);
        EXPECT_EQ(fault.printed(dir), "");
        fault.mend(dir);
        term.Type("R");
        ASSERT_TRUE(term.WaitForRowText(5, 1, std::string(kQuestion) + "R")) << term.Dump();
        ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
        term.Type("q");
        ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
        term.Type("n");
        EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
        EXPECT_EQ(fault.printed(dir), kJob);
      });
  if (!noDisk.empty()) GTEST_SKIP() << "the full disk left out, no small disk: " << noDisk;
}

TEST(PrinterFaults, AbortEndsWithExitCodeEightAndPrintsNothing) {
  const std::string noDisk =
      AtEachFault([](const PrinterFault& fault, const TempDirectory& dir, PtyScreen& term) {
        term.Type("a");
        EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
        EXPECT_TRUE(term.LineEditingOn());
        EXPECT_TRUE(term.CursorVisible());
        EXPECT_EQ(fault.printed(dir), "");
      });
  if (!noDisk.empty()) GTEST_SKIP() << "the full disk left out, no small disk: " << noDisk;
}

TEST(PrinterFaults, KeysTypedBeforeTheQuestionShowsDoNotAnswerIt) {
  // The job's command fails once the test lets it end; until then the question is not shown.
  TempDirectory dir;
  PtyScreen term(Zankit("|echo $$ > '" + dir / "started" + "'; cat >/dev/null; while [ ! -e '" +
                        dir / "go" + "' ]; do sleep 0.05; done; exit 1"));
  EnterPrinterTool(term);
  term.Type(std::string(1, kSelection));
  ASSERT_TRUE(term.WaitUntil([&] { return PidWrittenTo(dir / "started") > 0; })) << term.Dump();
  // Abort, typed ahead, would end the program with exit code 8.
  term.Type("a");
  ASSERT_TRUE(term.WaitForKeysRead()) << term.Dump();
  WriteFile(dir / "go", "");
  ExpectAsked(term);
  if (HasFatalFailure()) return;
  term.Settle();
  EXPECT_FALSE(term.Exited()) << "a key typed ahead answered the question";
  term.Type("i");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  term.Type("q");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

}  // namespace
