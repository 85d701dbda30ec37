// The converter of the real zankit writing its program onto a disk that runs full: the user is
// asked, Retry goes on where the write stopped once there is room again, and Abort ends the
// program with the terminal given back and the output file holding only what was written whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/pty_screen.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_directory.h"
#include "tests/support/zankit_session.h"

namespace {

using testing_support::ExpectTerminalGivenBack;
using testing_support::LeaveTheFileTool;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReachOutputPrompt;
using testing_support::ReadWholeFile;
using testing_support::SmallDisk;
using testing_support::TempDirectory;

constexpr int kInputRow = 6;  // the Input window's one text row
constexpr int kInputCol = 4;
constexpr std::string_view kQuestion = "Abort, Retry, Ignore, Fail?";
constexpr std::size_t kDiskSize = 512 * 1024;
// Less than the converter's first block, so the disk runs full in the middle of a write.
constexpr std::size_t kRoomLeft = 24 * 1024;

PtyOptions ZankitIn(const std::string& cwd) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC", "ZANKIT_PRINTER"};
  options.cwd = cwd;
  return options;
}

// A text whose C program (some 280 KB) is far more than the room left, but fits the empty disk.
std::string LongText() {
  std::string text;
  char line[64];
  for (int i = 0; i < 6000; ++i) {
    std::snprintf(line, sizeof line, "line %05d of the text to convert\r\n", i);
    text += line;
  }
  return text;
}

// The file holds the reference's first bytes and nothing else (a whole copy when `whole`); on
// failure, where they part, rather than two files of a few hundred kilobytes.
testing::AssertionResult StartOfReference(const std::string& kept, const std::string& reference,
                                          bool whole = false) {
  const auto parted = std::mismatch(kept.begin(), kept.end(), reference.begin(), reference.end());
  const bool fits = parted.first == kept.end() && (!whole || kept.size() == reference.size());
  if (fits) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "the file has " << kept.size() << " bytes, the reference " << reference.size()
         << "; they part at byte " << (parted.first - kept.begin());
}

// The program the converter writes for the text onto a disk with room.
std::string ReferenceConversion(const TempDirectory& roomy, const std::string& text) {
  PtyScreen term(ZankitIn(roomy.path()));
  ReachOutputPrompt(term, text);
  term.Type("REF.\r");
  LeaveTheFileTool(term);
  return ReadWholeFile(roomy / "REF.C");
}

TEST(OutputFaults, AFullDiskAsksAndRetryOrAbortKeepOnlyWholeBytes) {
  TempDirectory texts;
  const std::string text = texts.File("in.txt", LongText());
  const std::string reference = ReferenceConversion(texts, text);
  ASSERT_GT(reference.size(), 200'000u);

  struct Case {
    const char* name;
    bool roomBeforeAnswer;  // the filler is deleted while the question waits
    char answer;
  };
  const Case cases[] = {
      {"retry once there is room", true, 'R'},
      {"abort while the disk is full", false, 'A'},
      {"abort once there is room", true, 'a'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory diskDir;
    const SmallDisk disk(diskDir.path(), kDiskSize);
    if (!disk.mounted()) {
      GTEST_SKIP() << "no small disk to fill: " << disk.whyNot();
    }
    const std::string filler = diskDir / "filler";
    ASSERT_TRUE(disk.Fill(filler, kRoomLeft));

    PtyScreen term(ZankitIn(diskDir.path()));
    ReachOutputPrompt(term, text);
    term.Type("OUT.\r");
    ASSERT_TRUE(term.WaitForRowText(
        kInputRow, kInputCol, "Write fault error writing file OUT.C " + std::string(kQuestion)))
        << term.Dump();
    const std::string written = ReadWholeFile(diskDir / "OUT.C");
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), reference.size());
    EXPECT_TRUE(StartOfReference(written, reference));

    if (c.roomBeforeAnswer) {
      ASSERT_TRUE(std::filesystem::remove(filler));
    }
    term.Type(std::string(1, c.answer));
    if (c.answer == 'R') {
      LeaveTheFileTool(term);
      EXPECT_TRUE(StartOfReference(ReadWholeFile(diskDir / "OUT.C"), reference, true));
      continue;
    }
    EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
    ExpectTerminalGivenBack(term);
    const std::string kept = ReadWholeFile(diskDir / "OUT.C");
    EXPECT_GE(kept.size(), written.size());
    EXPECT_TRUE(StartOfReference(kept, reference));
  }
}

// A file-size limit (ulimit -f) below the program's size: the write past it fails, and is asked
// about as a full disk is, instead of the signal ending the program with the terminal raw.
TEST(OutputFaults, AFileSizeLimitAsksAndAbortKeepsWhatFitsBelowIt) {
  TempDirectory dir;
  const std::string text = dir.File("in.txt", LongText());
  const std::string reference = ReferenceConversion(dir, text);
  constexpr std::size_t kLimit = 200 * 1024;
  ASSERT_GT(reference.size(), kLimit);

  PtyOptions options = ZankitIn(dir.path());
  options.argv = {"prlimit", "--fsize=" + std::to_string(kLimit), "--", ZANKIT_BIN};
  PtyScreen term(options);
  ReachOutputPrompt(term, text);
  term.Type("OUT.\r");
  ASSERT_TRUE(term.WaitForRowText(kInputRow, kInputCol,
                                  "Write fault error writing file OUT.C " + std::string(kQuestion)))
      << term.Dump();
  term.Type("A");
  EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
  ExpectTerminalGivenBack(term);
  const std::string kept = ReadWholeFile(dir / "OUT.C");
  EXPECT_EQ(kept.size(), kLimit);
  EXPECT_TRUE(StartOfReference(kept, reference));
}

// A device is a usable output name; one that takes no bytes asks as a full disk does.
TEST(OutputFaults, DevFullAsTheOutputAsksAndAbortEndsWithExitCodeEight) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  TempDirectory texts;
  const std::string text = texts.File("in.txt", LongText());
  PtyScreen term(ZankitIn(texts.path()));
  ReachOutputPrompt(term, text);
  term.Type("/dev/full\r");
  ASSERT_TRUE(term.WaitForRowText(
      kInputRow, kInputCol, "Write fault error writing file /dev/full " + std::string(kQuestion)))
      << term.Dump();
  term.Type("A");
  EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
  ExpectTerminalGivenBack(term);
  EXPECT_EQ(texts.EntryCount(), 1u);
}

// However long the output's name, the one-row Input window shows what failed and the letters to
// answer: the name by its last path component, cut behind "..." when that is still too long.
TEST(OutputFaults, ALongOutputNameStillLeavesTheQuestionInSight) {
  TempDirectory texts;
  const std::string text = texts.File("in.txt", LongText());
  struct Case {
    std::string directory;
    std::string typed;  // at "out> ", at most 66 characters
    std::string shown;  // the name in the message
  };
  const Case cases[] = {
      {"a-directory-with-a-long-name/and-one-more-level",
       "a-directory-with-a-long-name/and-one-more-level/RESULTS.", "RESULTS.C"},
      {"deeper/still", "deeper/still/a-very-long-name-for-the-output-file-indeed.",
       "...ile-indeed.C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_LE(c.typed.size(), 66u);
    TempDirectory diskDir;
    const SmallDisk disk(diskDir.path(), kDiskSize);
    if (!disk.mounted()) {
      GTEST_SKIP() << "no small disk to fill: " << disk.whyNot();
    }
    std::filesystem::create_directories(diskDir / c.directory);
    ASSERT_TRUE(disk.Fill(diskDir / "filler", kRoomLeft));

    PtyScreen term(ZankitIn(diskDir.path()));
    ReachOutputPrompt(term, text);
    term.Type(c.typed + "\r");
    const std::string line =
        "Write fault error writing file " + c.shown + " " + std::string(kQuestion);
    ASSERT_LE(line.size() + 1, 75u);
    ASSERT_TRUE(term.WaitForRowText(kInputRow, kInputCol, line)) << term.Dump();
    ASSERT_TRUE(term.WaitUntil([&] {
      return term.CursorRow() == kInputRow &&
             term.CursorCol() == kInputCol + static_cast<int>(line.size());
    })) << term.Dump();
    EXPECT_EQ(term.Text(kInputRow, 79, 1), "\u2551");  // the frame, not written over
    term.Type("A");
    EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
  }
}

}  // namespace
