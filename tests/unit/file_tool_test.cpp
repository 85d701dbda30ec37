// The file tool as the user sees it: its windows, the name prompt, the action menu, the attribute
// commands, the Info report, Delete file date and the MS-DOS Shell, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "files/file_info.h"
#include "files/file_manipulator.h"
#include "platform/console/inout.h"
#include "platform/files/dos_attributes.h"
#include "platform/video/display.h"
#include "platform/windows/windows.h"
#include "shell/globals.h"
#include "tests/support/headless.h"
#include "tests/support/temp_directory.h"

namespace {

using platform::Byte;
using testing_support::DosAttrib;
using testing_support::Headless;
using testing_support::ModeOf;
using testing_support::ReadWholeFile;
using testing_support::SetDosAttrib;
using testing_support::TempDirectory;

// The double-line box characters of code page 437, compared below with the raw character bytes on
// the screen.
constexpr Byte kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC,
               kHorizontal = 0xCD, kVertical = 0xBA;

// This prompt and the question after it are both 24 characters long and start at column 4, the
// first one inside the Input frame, so the cursor waits at column 4 + 24 = 28 behind either of
// them. Changing the length of one moves the cursor column its tests expect.
constexpr const char* kPrompt = "Enter name of file ---> ";
constexpr const char* kQuestion = "Is there another file ? ";

// The shell's side of the call: its main window is current, drawn in the colour earlier passes
// left (the screen tool may have set another one).
void OpenMainWindowAndRunTool(Byte colour) {
  // Set before the main window opens, because the frame is drawn in the current colour. Tests that
  // pass 1EH can then tell what is left of that frame from what the tool draws in 07H or clears to
  // 70H.
  platform::TextAttribute = colour;
  platform::OpenFramedWindow(zankit::mainWindow, 0, 0, 24, 79, true, "ZANDORA-KIT version 1.2");
  platform::WriteLn();
  zankit::RunFileManipulator();
}

// Runs the tool until it returns (true) or the script runs out at a key wait (false).
bool RunTool(Headless& h, Byte colour = 0x07) {
  try {
    // When the keys run out, ScriptExhausted unwinds through the tool and out of Run. The caller
    // still owns h, so it can examine the screen exactly as it stood at that key wait.
    h.Run([colour] { OpenMainWindowAndRunTool(colour); });
    return true;
  } catch (const platform::ScriptExhausted&) {
    return false;
  }
}

// Coordinates count from 0 and name the border cells themselves, so the inside runs from top + 1
// to bottom - 1 and from left + 1 to right - 1.
struct Frame {
  int top, left, bottom, right;
  std::string title;
};

// The inside widths of these four frames are the padding widths used throughout: PROGRAM has
// columns 14 to 62, which is 49; Input 4 to 78, which is 75; Filename 4 to 34, which is 31; Action
// 41 to 78, which is 38. Moving a frame means changing those numbers too.
const Frame kProgramFrame{1, 13, 3, 63, "PROGRAM"};
const Frame kInputFrame{5, 3, 7, 79, "Input"};
const Frame kFilenameFrame{20, 3, 23, 35, "Filename"};
const Frame kActionFrame{18, 40, 23, 79, "Action"};

// Frame, centred title and every cell of the window in the attribute.
void ExpectWindow(const Headless& h, const Frame& f, Byte attr) {
  SCOPED_TRACE(f.title);
  EXPECT_EQ(h.Char(f.top, f.left), kTopLeft);
  EXPECT_EQ(h.Char(f.top, f.right), kTopRight);
  EXPECT_EQ(h.Char(f.bottom, f.left), kBottomLeft);
  EXPECT_EQ(h.Char(f.bottom, f.right), kBottomRight);
  // The title is centred in the inside width, and an odd blank goes to its right. For Filename the
  // width is 35 - 3 - 1 = 31, so the title starts at 3 + 1 + (31 - 8) / 2 = 15, with 11 line
  // characters before it and 12 after it.
  const int inner = f.right - f.left - 1;
  const int titleCol = f.left + 1 + (inner - static_cast<int>(f.title.size())) / 2;
  EXPECT_EQ(h.Text(f.top, titleCol, static_cast<int>(f.title.size())), f.title) << h.Dump();
  for (int col = f.left + 1; col < f.right; ++col) {
    // The title replaces part of the top line, so its columns are left out here; the bottom line
    // has no title and is checked over its full width.
    if (col < titleCol || col >= titleCol + static_cast<int>(f.title.size())) {
      EXPECT_EQ(h.Char(f.top, col), kHorizontal) << "column " << col;
    }
    EXPECT_EQ(h.Char(f.bottom, col), kHorizontal) << "column " << col;
  }
  for (int row = f.top + 1; row < f.bottom; ++row) {
    EXPECT_EQ(h.Char(row, f.left), kVertical);
    EXPECT_EQ(h.Char(row, f.right), kVertical);
  }
  for (int row = f.top; row <= f.bottom; ++row) {
    for (int col = f.left; col <= f.right; ++col) {
      // An assertion rather than an expectation, so that one wrong colour prints a single screen
      // dump instead of one for each cell. It leaves this helper only; the calling test goes on.
      ASSERT_EQ(h.Attr(row, col), attr) << "row " << row << " column " << col << "\n" << h.Dump();
    }
  }
}

// The colour counts as much as the blank: a space still in 07H where the 70H background belongs
// would be the remains of a window.
bool IsBlank(const Headless& h, int row, int col, Byte attr) {
  return h.Char(row, col) == ' ' && h.Attr(row, col) == attr;
}

// The text of a window line, padded with blanks to the width asked for.
std::string Padded(std::string text, std::size_t width) {
  // Comparing a whole padded line also proves that nothing follows the text. Resizing cuts a text
  // longer than the width, so the width has to be at least the length of the text for a full
  // comparison.
  text.resize(width, ' ');
  return text;
}

std::string InputLine(const Headless& h) {
  return h.Text(6, 4, 75);
}
std::string ActionLine(const Headless& h, int line) {
  return h.Text(19 + line, 41, 38);
}

// COMSPEC and the umask belong to the whole process, so the fixture saves them before each test,
// gives the test fixed values and puts the saved ones back afterwards.
class FileTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before the variable is removed, since the pointer from getenv need not
    // stay valid after that. The optional keeps an unset variable apart from one set to an empty
    // string.
    if (const char* comspec = std::getenv("COMSPEC")) savedComspec_ = comspec;
    unsetenv("COMSPEC");
    // umask returns the mask it replaces. With 022 in force, a file created during a test does not
    // get its permission bits from the settings of whoever runs it.
    savedUmask_ = umask(022);
  }
  void TearDown() override {
    if (savedComspec_) setenv("COMSPEC", savedComspec_->c_str(), 1);
    umask(savedUmask_);
  }
  void RequireXattrs() {
    if (!testing_support::HasUserXattrs(dir)) {
      GTEST_SKIP() << dir.path() << " keeps no user extended attributes";
    }
  }

  TempDirectory dir;

 private:
  std::optional<std::string> savedComspec_;
  mode_t savedUmask_ = 022;
};

TEST_F(FileTool, WindowsStandInTheirPlacesInGreyAfterTheClear) {
  // The screen tool had set yellow on blue: the tool still draws in 07H over a 70H background.
  Headless h;
  EXPECT_FALSE(RunTool(h, 0x1E));  // waits at the name prompt
  ExpectWindow(h, kProgramFrame, 0x07);
  ExpectWindow(h, kInputFrame, 0x07);
  EXPECT_EQ(h.Text(2, 14, 49), Padded("Tobrin Harrowind's File Manipulator version 6.8", 49));
  EXPECT_EQ(InputLine(h), Padded(kPrompt, 75));
  EXPECT_EQ(h.screen.cursorRow(), 6);
  EXPECT_EQ(h.screen.cursorCol(), 28);
  // Elsewhere inside the main window the 70H clear shows; its frame keeps the old colour.
  for (auto [row, col] : {std::pair{1, 1}, {4, 40}, {12, 10}, {23, 78}, {2, 70}}) {
    // The points lie just inside the main frame, between the PROGRAM and Input frames on row 4, in
    // the open area below them, and to the right of the PROGRAM frame, which ends at column 63. No
    // tool window covers them at the name prompt.
    EXPECT_TRUE(IsBlank(h, row, col, 0x70)) << row << "," << col;
  }
  EXPECT_EQ(h.Char(0, 0), kTopLeft);
  EXPECT_EQ(h.Attr(0, 0), 0x1E);
  EXPECT_EQ(h.Attr(12, 79), 0x1E);
  // The tool does not put the caller's colour back: it was started with 1EH and 07H is still set.
  EXPECT_EQ(platform::TextAttribute, 0x07);
}

TEST_F(FileTool, APassShowsTheNameTheMenuAndTheActionWindowThenAsks) {
  const std::string file = dir.File("notes.txt");
  Headless h;
  // The letter alone picks the item, without Enter. The script ends there, so the tool finishes
  // the Info command and stops at the question.
  h.keys.Keys(file + "\r" + "i");
  EXPECT_FALSE(RunTool(h));  // waits at the question
  ExpectWindow(h, kFilenameFrame, 0x07);
  EXPECT_EQ(h.Text(21, 4, 31), Padded(file, 31));
  EXPECT_EQ(h.Text(22, 4, 31), Padded("", 31));
  // The menu box stays after a real choice, its chosen item highlighted; the Action window
  // covers its bottom right.
  EXPECT_EQ(h.Char(8, 26), kTopLeft);
  EXPECT_EQ(h.Char(8, 45), kTopRight);
  // The box is 18 columns wide inside, 27 to 44, so its four-letter title starts at 27 + (18 - 4)
  // / 2 = 34.
  EXPECT_EQ(h.Text(8, 34, 4), "Menu");
  const char* items[] = {"Archive", "Normal",       "Read-only",        "Hidden", "System",
                         "Info",    "MS-DOS Shell", "Delete file date", "Convert"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(h.Text(9 + i, 27, 18), Padded(std::string(" ") + items[i], 18));
    // Item 5 is Info, the one just chosen, shown in reverse at 70H. The items occupy rows 9 to 17,
    // above the Action window, so all nine can still be read.
    EXPECT_EQ(h.Attr(9 + i, 30), i == 5 ? 0x70 : 0x07) << items[i];
  }
  // The bottom edge of the box shares row 18 with the top of the Action window, which covers it
  // from column 40 on. That leaves the left corner to check, not the right one at column 45.
  EXPECT_EQ(h.Char(18, 26), kBottomLeft);
  ExpectWindow(h, kActionFrame, 0x07);
  EXPECT_EQ(InputLine(h), Padded(kQuestion, 75));
  EXPECT_EQ(h.screen.cursorRow(), 6);
  EXPECT_EQ(h.screen.cursorCol(), 28);
}

TEST_F(FileTool, EscAtTheMenuDoesNothingButStillOpensTheActionWindow) {
  const std::string file = dir.File("f", "same", 0644);
  struct stat before {};
  // Mode and modification time are taken before the run, so that a command carried out by mistake
  // on Esc would show as a difference.
  stat(file.c_str(), &before);
  Headless h;
  h.keys.Keys(file + "\r" + "\x1b");
  EXPECT_FALSE(RunTool(h));
  ExpectWindow(h, kActionFrame, 0x07);
  for (int line = 0; line < 4; ++line) EXPECT_EQ(ActionLine(h, line), Padded("", 38));
  // The box is gone and what it covered is back.
  for (int row = 8; row <= 17; ++row) EXPECT_TRUE(IsBlank(h, row, 30, 0x70)) << row;
  EXPECT_EQ(InputLine(h), Padded(kQuestion, 75));
  struct stat after {};
  stat(file.c_str(), &after);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // No DOS attribute value was stored at all, not even one that merely repeats what the file's
  // mode already says.
  EXPECT_EQ(DosAttrib(file), std::nullopt);
}

TEST_F(FileTool, OnlyLowerCaseNEndsTheToolAndLeavesTheScreenBlank) {
  const std::string file = dir.File("f");
  // Capital N, Enter, y and a blank all count as going on: the name prompt comes back and the
  // script runs out there.
  for (std::string again : {"N", "\r", "y", " "}) {
    Headless h;
    h.keys.Keys(file + "\r\x1b").Pause().Keys(again);
    EXPECT_FALSE(RunTool(h)) << "answer " << again;
    EXPECT_EQ(InputLine(h), Padded(kPrompt, 75)) << "answer " << again;
  }
  Headless h;
  h.keys.Keys(file + "\r\x1b").Pause().Keys("n");
  ASSERT_TRUE(RunTool(h, 0x1E));
  // The last clear starts at row 1 and column 1 and reaches row 24 and column 79, so it also wipes
  // the bottom and right edges of the main frame.
  for (int row = 1; row < 25; ++row) {
    for (int col = 1; col < 80; ++col) {
      ASSERT_TRUE(IsBlank(h, row, col, 0x70)) << row << "," << col << "\n" << h.Dump();
    }
  }
  // Row 0 and column 0 keep the main window's frame.
  EXPECT_EQ(h.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  EXPECT_EQ(h.Char(0, 1), kHorizontal);
  EXPECT_EQ(h.Char(12, 0), kVertical);
  EXPECT_EQ(h.Char(24, 0), kBottomLeft);
  EXPECT_EQ(h.Attr(24, 0), 0x1E);
  EXPECT_EQ(platform::TextAttribute, 0x07);
}

TEST_F(FileTool, AfterAShellTheScreenIsBlankAndTheBannerReadsFivePointFive) {
  const std::string file = dir.File("f");
  Headless h;
  h.keys.Keys(file + "\r" + "m");  // COMSPEC is not set: no interpreter starts
  EXPECT_FALSE(RunTool(h));
  EXPECT_EQ(zankit::commandPath, "");
  ExpectWindow(h, kProgramFrame, 0x07);
  ExpectWindow(h, kInputFrame, 0x07);
  EXPECT_EQ(h.Text(2, 14, 49), Padded("Tobrin Harrowind's File Manipulator version 5.5", 49));
  EXPECT_EQ(InputLine(h), Padded(kQuestion, 75));
  // The main frame, the Filename window, the menu box and the Action window are gone.
  for (auto [row, col] :
       {std::pair{0, 0}, {0, 40}, {24, 79}, {21, 4}, {12, 30}, {19, 41}, {23, 60}, {10, 0}}) {
    // Unlike the clear at the end of the tool, this one takes row 0 and column 0 as well, so
    // nothing of the main frame is left. The other points lie in the Filename window, the menu box
    // and the Action window.
    EXPECT_TRUE(IsBlank(h, row, col, 0x70)) << row << "," << col << "\n" << h.Dump();
  }
}

TEST_F(FileTool, ACommandInterpreterLongerThanTheBufferIsCut) {
  setenv("COMSPEC", "/nonexistent/directory/of/a/shell/sh", 1);
  const std::string file = dir.File("f");
  Headless h;
  h.keys.Keys(file + "\r" + "m");
  EXPECT_FALSE(RunTool(h));
  // The cut falls after the second slash that follows "directory": "/nonexistent" is 12
  // characters, "/directory" 10 and "/of/" 4, together 26.
  EXPECT_EQ(zankit::commandPath, "/nonexistent/directory/of/");  // 26 characters
  EXPECT_EQ(h.Text(2, 14, 47), "Tobrin Harrowind's File Manipulator version 5.5");
}

TEST_F(FileTool, ARealShellRunsAndTheToolRedrawsAfterIt) {
  setenv("COMSPEC", "/bin/sh", 1);
  // An interactive POSIX shell reads the file named by ENV when it starts. Removing the variable
  // keeps the user's own start-up commands out of the test.
  unsetenv("ENV");
  const std::string file = dir.File("f");
  const std::string mark = dir / "ran";
  Headless h;
  // The letter m starts the shell and the next two lines are typed into it. The echo leaves a file
  // as proof that the shell really ran, and exit returns control to the tool.
  h.keys.Keys(file + "\r" + "m").Keys("echo yes > " + mark + "\rexit\r").Hold();
  EXPECT_FALSE(RunTool(h));  // waits at the question, after the shell
  EXPECT_EQ(zankit::commandPath, "/bin/sh");
  EXPECT_EQ(ReadWholeFile(mark), "yes\n");
  EXPECT_EQ(h.Text(2, 14, 47), "Tobrin Harrowind's File Manipulator version 5.5") << h.Dump();
  EXPECT_EQ(InputLine(h), Padded(kQuestion, 75));
  EXPECT_TRUE(IsBlank(h, 0, 0, 0x70));
  EXPECT_TRUE(IsBlank(h, 12, 30, 0x70));
}

// A name that does not open brings the prompt back at once; a name that opens then still works.
TEST_F(FileTool, BadNamesBringThePromptBackAndCreateNothing) {
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so a tool that simply
  // opened it would hang here instead of returning to the prompt.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  const std::string good = dir.File("good");
  // Counted after the directory, the FIFO and the good file exist, so a later difference can come
  // only from the tool, for instance from creating a missing name when it opens it.
  const std::size_t entries = dir.EntryCount();
  const std::string name25 = dir / "abcdefghijk";  // 25 characters, no such file
  // The length depends on the path of the temporary directory, which has to be 13 characters: 13 +
  // 1 + 11 = 25. With another length the cases at and just past the limit would no longer test the
  // limit, so the test stops here.
  ASSERT_EQ(name25.size(), 25u);
  struct Case {
    const char* what;
    std::string keys;
  };
  const Case cases[] = {
      {"missing", dir / "missing" + "\r"},    {"directory", dir / "sub" + "\r"},
      {"FIFO", dir / "fifo" + "\r"},          {"25 characters", name25 + "\r"},
      {"26 characters", name25 + "l\r"},      {"a path through a file", good + "/x\r"},
      {"Esc erases the name", good + "\x1b"}, {"DEL erases the name", good + "\x7f" + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The first run shows the state right after the bad name: an empty prompt, and plain
      // background where the corner of the Filename window would be.
      Headless h;
      h.keys.Keys(c.keys);
      EXPECT_FALSE(RunTool(h));
      EXPECT_EQ(InputLine(h), Padded(kPrompt, 75)) << h.Dump();
      EXPECT_TRUE(IsBlank(h, 20, 3, 0x70));  // no Filename window
    }
    {
      // The second run types a good name straight after the bad one. Any character left over from
      // the bad name, or from an incomplete erase, would become part of the new name and keep it
      // from opening.
      Headless h;
      h.keys.Keys(c.keys + good + "\r\x1b");
      EXPECT_FALSE(RunTool(h));
      EXPECT_EQ(h.Text(21, 4, 31), Padded(good, 31));
      EXPECT_EQ(InputLine(h), Padded(kQuestion, 75));
    }
    EXPECT_EQ(dir.EntryCount(), entries);
  }
}

TEST_F(FileTool, EnterAndBlanksAloneKeepThePromptWaiting) {
  Headless h;
  // Enter on an empty name, blanks and a tab neither submit a name nor show or move the cursor.
  h.keys.Keys("\r  \r\t");
  EXPECT_FALSE(RunTool(h));
  EXPECT_EQ(InputLine(h), Padded(kPrompt, 75));
  EXPECT_EQ(h.screen.cursorCol(), 28);
}

TEST_F(FileTool, AnUnreadableFileDoesNotOpen) {
  if (testing_support::RunningAsRoot()) GTEST_SKIP() << "permissions do not keep root out";
  const std::string secret = dir.File("secret", "x", 0000);
  Headless h;
  h.keys.Keys(secret + "\r");
  EXPECT_FALSE(RunTool(h));
  EXPECT_EQ(InputLine(h), Padded(kPrompt, 75));
  EXPECT_TRUE(IsBlank(h, 20, 3, 0x70));
}

TEST_F(FileTool, TwentyFiveCharactersAreKeptAndFurtherOnesNeitherShownNorKept) {
  const std::string name = dir.File("abcdefghijk", "x", 0444);  // 25 characters, read-only
  ASSERT_EQ(name.size(), 25u);
  Headless h;
  // Had X, Y and Z been kept, the name would match no file and the prompt would have come back
  // empty. Because they are dropped, the first 25 characters open the file.
  h.keys.Keys(name + "XYZ\r");
  EXPECT_FALSE(RunTool(h));  // it opened, read-only as it is: the menu waits
  EXPECT_EQ(InputLine(h), Padded(kPrompt + name, 75));
  EXPECT_EQ(h.Text(21, 4, 31), Padded(name, 31));
}

// What a user sees in the Action window after Info.
struct InfoLines {
  // Each string is a full line of the Action window, 38 columns with its trailing blanks, so
  // expected values have to be padded to 38.
  std::string year, size, attributes, sentence;
};

InfoLines ReadInfo(const Headless& h) {
  return {ActionLine(h, 0), ActionLine(h, 1), ActionLine(h, 2), ActionLine(h, 3)};
}

// Runs one pass with Info on the file, up to the question, and reads the report.
InfoLines RunInfo(const std::string& file) {
  Headless h;
  h.keys.Keys(file + "\r" + "i");
  EXPECT_FALSE(RunTool(h));
  return ReadInfo(h);
}

void SetModificationTime(const std::string& file, int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  // Noon keeps the date well away from midnight, and an isdst of -1 lets mktime work out whether
  // daylight saving applies. Years count from 1900 and months from 0, so June 1991 is stored as 91
  // and 5.
  local.tm_hour = 12;
  local.tm_isdst = -1;
  // The first entry is the access time, which UTIME_OMIT leaves as it is; only the modification
  // time changes.
  const timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(FileTool, InfoWritesFourLinesAsLaidOut) {
  const std::string file = dir.File("f", std::string(1234, 'x'), 0644);
  SetModificationTime(file, 1991, 6, 15);
  const InfoLines info = RunInfo(file);
  EXPECT_EQ(info.year, Padded("Year of the file ->      1991", 38));
  // The size is right-aligned in six columns: 1234 gets two blanks in front and 0 gets five. A
  // number with more digits is written in full and pushes past the field.
  EXPECT_EQ(info.size, Padded("The file's size is ->  1234", 38));
  EXPECT_EQ(info.attributes, Padded("The attribute number of file ->0020", 38));
  EXPECT_EQ(info.sentence, Padded("This is a normal, archived file.", 38));
}

TEST_F(FileTool, InfoOnAFileOfMoreThanFourGibibytesGivesItsWholeSize) {
  const std::string file = dir.File("big", "");
  // 5 GiB is 5368709120 bytes, and 3 more give 5368709123. The off_t keeps the shift from
  // overflowing an int. A size held in 32 bits would show as 1073741827. The file is extended
  // without writing data, so it takes hardly any disk space where sparse files are supported.
  if (truncate(file.c_str(), (off_t{5} << 30) + 3) != 0) GTEST_SKIP() << "no sparse 5 GiB file";
  const InfoLines info = RunInfo(file);
  EXPECT_EQ(info.size, Padded("The file's size is ->5368709123", 38));
  const std::string small = dir.File("small", "", 0644);
  EXPECT_EQ(RunInfo(small).size, Padded("The file's size is ->     0", 38));
}

TEST_F(FileTool, InfoNamesEveryCombinationAFileCanHave) {
  struct Case {
    mode_t mode;
    const char* dosattrib;  // null: none
    const char* hex;
    const char* sentence;
  };
  // The number joins the stored value with bit 0, which comes from a mode without write
  // permission: 0444 with 0x22 gives 0023. With nothing stored, the archive bit 20H is assumed, so
  // a plain 0444 file gives 0021.
  const Case cases[] = {
      {0644, nullptr, "0020", "This is a normal, archived file."},
      {0444, nullptr, "0021", "file is read-only, archived file"},
      {0644, "0x0", "0000", "This file is a normal file."},
      {0444, "0x0", "0001", "This file is a read-only file."},
      {0644, "0x2", "0002", "This file is a hidden file."},
      {0444, "0x2", "0003", " Invalid entry returned.."},
      {0644, "0x4", "0004", "This file is a system file."},
      {0644, "0x6", "0006", " Invalid entry returned.."},
      {0444, "0x6", "0007", " This file is read-only & hidden"},
      {0644, "0x22", "0022", "This is a hidden, archived file."},
      {0444, "0x22", "0023", " Invalid entry returned.."},
      {0644, "0x24", "0024", "File is a system, archived file."},
      {0444, "0x26", "0027", "File is system file."},
  };
  const bool xattrs = testing_support::HasUserXattrs(dir);
  for (const Case& c : cases) {
    // Without extended attributes the first two cases still run, since they depend on the mode
    // alone.
    if (c.dosattrib != nullptr && !xattrs) continue;
    const std::string file = dir.File("f", "x", c.mode);
    // The stored text ends with a NUL that belongs to the value, so it is added explicitly.
    if (c.dosattrib != nullptr) SetDosAttrib(file, std::string(c.dosattrib) + '\0');
    const InfoLines info = RunInfo(file);
    EXPECT_EQ(info.attributes, Padded(std::string("The attribute number of file ->") + c.hex, 38));
    EXPECT_EQ(info.sentence, Padded(c.sentence, 38)) << c.hex;
  }
}

// Calls the table directly, because values such as 0008H, 0010H or FFFFH do not come up in the
// Info runs on regular files above.
TEST(AttributeReport, EverySentenceOfTheTableAndTheOneForAllOthers) {
  struct Case {
    platform::Word value;
    const char* sentence;
  };
  const Case cases[] = {
      {0x0000, "This file is a normal file."},
      {0x0001, "This file is a read-only file."},
      {0x0002, "This file is a hidden file."},
      {0x0004, "This file is a system file."},
      {0x0007, " This file is read-only & hidden"},
      {0x0008, " This is a volume label - not a file."},
      {0x0010, " This is a directory - not a file."},
      {0x0020, "This is a normal, archived file."},
      {0x0021, "file is read-only, archived file"},
      {0x0022, "This is a hidden, archived file."},
      {0x0024, "File is a system, archived file."},
      {0x0027, "File is system file."},
      // Matched on the whole value, not bit by bit.
      {0x0003, " Invalid entry returned.."},
      {0x0005, " Invalid entry returned.."},
      {0x0011, " Invalid entry returned.."},
      {0x0030, " Invalid entry returned.."},
      {0x0107, " Invalid entry returned.."},
      {0xFFFF, " Invalid entry returned.."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zankit::AttributeSentence(c.value), c.sentence) << c.value;
    EXPECT_LE(zankit::AttributeSentence(c.value).size(), 38u);  // one line of the Action window
  }
}

TEST_F(FileTool, EachAttributeCommandLeavesExactlyItsValue) {
  RequireXattrs();
  struct Case {
    char key;
    const char* message;
    const char* dosattrib;
    mode_t mode;
    const char* hex;
    const char* sentence;
  };
  // Read-only has to appear in both places, as bit 0 of the stored value and as mode 0444. The
  // system command stores 7 = 4 + 2 + 1, system, hidden and read-only together, which is why its
  // file ends up at 0444 and gets the sentence for 0007.
  const Case cases[] = {
      {'a', "Set archive bit to on", "0x20", 0644, "0020", "This is a normal, archived file."},
      {'n', "Make a normal file", "0x0", 0644, "0000", "This file is a normal file."},
      {'r', "Make a read-only file", "0x1", 0444, "0001", "This file is a read-only file."},
      {'h', "Make a hidden file", "0x2", 0644, "0002", "This file is a hidden file."},
      {'s', "Make a system file", "0x7", 0444, "0007", " This file is read-only & hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each starts from a read-only hidden file, so every bit has to change or stay on purpose.
    const std::string file = dir.File("f", "contents", 0444);
    // The length is given because the NUL inside the literal would otherwise end the string after
    // three characters.
    SetDosAttrib(file, std::string("0x3\0", 4));
    {
      Headless h;
      h.keys.Keys(file + "\r" + c.key);
      EXPECT_FALSE(RunTool(h));
      EXPECT_EQ(ActionLine(h, 0), Padded(c.message, 38));
      EXPECT_EQ(ActionLine(h, 1), Padded("", 38));  // nothing follows the message
    }
    EXPECT_EQ(DosAttrib(file), std::string(c.dosattrib) + '\0');
    EXPECT_EQ(ModeOf(file), c.mode);
    EXPECT_EQ(ReadWholeFile(file), "contents");
    // A second, fresh run reads the file back through Info, so the stored value is checked both as
    // raw bytes and as the tool itself understands it.
    const InfoLines info = RunInfo(file);
    EXPECT_EQ(info.attributes, Padded(std::string("The attribute number of file ->") + c.hex, 38));
    EXPECT_EQ(info.sentence, Padded(c.sentence, 38));
  }
}

TEST_F(FileTool, ARefusedCommandShowsItsMessageAloneAndChangesNothing) {
  // Hidden cannot be kept without extended attributes; the line is shown all the same.
  struct NoStore : platform::ExtendedAttributes {
    // EOPNOTSUPP is the error of a file system that keeps no extended attributes, so the refusal
    // can be tested on any disk.
    int Get(const std::string&, std::string&) override { return EOPNOTSUPP; }
    int Set(const std::string&, std::string_view) override { return EOPNOTSUPP; }
    int Remove(const std::string&) override { return EOPNOTSUPP; }
  } none;
  const std::string file = dir.File("f", "x", 0444);
  Headless h;
  platform::UseExtendedAttributes(&none);
  h.keys.Keys(file + "\r" + "h");
  EXPECT_FALSE(RunTool(h));
  EXPECT_EQ(ActionLine(h, 0), Padded("Make a hidden file", 38));
  EXPECT_EQ(ActionLine(h, 1), Padded("", 38));
  // A hidden command that succeeds on a read-only file makes it 0644, so a mode still at 0444
  // shows that the command did not stop halfway.
  EXPECT_EQ(ModeOf(file), 0444u);
}

TEST_F(FileTool, DeleteFileDateGivesNineteenEightyAndKeepsContentsAndAttributes) {
  const bool xattrs = testing_support::HasUserXattrs(dir);
  const std::string file = dir.File("f", "keep\r\n", 0444);
  if (xattrs) SetDosAttrib(file, std::string("0x22\0", 5));
  SetModificationTime(file, 1999, 3, 4);
  {
    // Info first: it leaves the attribute value in CX, which must not become the file's time.
    Headless h;
    // Two passes in one run: i reports on the file, y answers the question, and the same name
    // followed by d removes the date.
    h.keys.Keys(file + "\r" + "i" + "y" + file + "\r" + "d");
    EXPECT_FALSE(RunTool(h));
    EXPECT_EQ(ActionLine(h, 0), Padded("Delete file date", 38));
    EXPECT_EQ(ActionLine(h, 1), Padded("", 38));
  }
  const InfoLines info = RunInfo(file);
  EXPECT_EQ(info.year, Padded("Year of the file ->      1980", 38));
  // With 0x22 stored, the read-only mode adds 1 and gives 0023. Without extended attributes the
  // assumed 20H plus 1 gives 0021.
  EXPECT_EQ(info.attributes, Padded(xattrs ? "The attribute number of file ->0023"
                                           : "The attribute number of file ->0021",
                                    38));
  EXPECT_EQ(ReadWholeFile(file), "keep\r\n");
  EXPECT_EQ(ModeOf(file), 0444u);
  if (xattrs) {
    EXPECT_EQ(DosAttrib(file), std::string("0x22\0", 5));
  }
  // The other fields stay 0, which means January and 00:00:00. The day must be set to 1, since day
  // 0 would be the last day of December 1979. mktime reads this as local time, so the expected
  // second follows the time zone of the machine.
  std::tm midnight{};
  midnight.tm_year = 80;
  midnight.tm_mday = 1;
  midnight.tm_isdst = -1;
  struct stat st {};
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, std::mktime(&midnight));  // 1 January 1980, 00:00:00
}

}  // namespace
