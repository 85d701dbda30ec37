// The file tool of the real zankit on a pseudo-terminal: a user's session with real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::TempDirectory;

constexpr int kAnsiBlack = 0;
constexpr int kAnsiGrey = 7;  // PC light grey

PtyOptions Zankit() {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC", "ZANKIT_PRINTER"};
  return options;
}

// From the main menu into the file tool, up to its name prompt.
void EnterFileTool(PtyScreen& term) {
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("f");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Enter name of file ---> ")) << term.Dump();
}

void OpenFile(PtyScreen& term, const std::string& path) {
  term.Type(path + "\r");
  ASSERT_TRUE(term.WaitForRowText(21, 4, path)) << term.Dump();
  ASSERT_TRUE(term.WaitForText("Delete file date")) << term.Dump();
}

void AnswerQuestion(PtyScreen& term, const std::string& key) {
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Is there another file ? ")) << term.Dump();
  term.Type(key);
}

// Leaves the tool and the program: n at the tool's question, n at the shell's.
void Leave(PtyScreen& term) {
  AnswerQuestion(term, "n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(FileToolOnTerminal, HiddenThenInfoOnARealFile) {
  TempDirectory dir;
  if (!testing_support::HasUserXattrs(dir)) GTEST_SKIP() << "no user extended attributes";
  const std::string file = dir.File("notes.txt", std::string(1234, 'x'), 0644);
  PtyScreen term(Zankit());
  EnterFileTool(term);
  EXPECT_EQ(term.Text(2, 14, 47), "Tobrin Harrowind's File Manipulator version 6.8");
  EXPECT_EQ(term.Text(1, 35, 7), "PROGRAM");
  EXPECT_EQ(term.Text(5, 39, 5), "Input");
  // Grey on black windows over the black-on-grey clear.
  EXPECT_EQ(term.Background(2, 20), kAnsiBlack);
  EXPECT_EQ(term.Foreground(2, 20), kAnsiGrey);
  EXPECT_EQ(term.Background(12, 10), kAnsiGrey);

  OpenFile(term, file);
  term.Type("h");
  ASSERT_TRUE(term.WaitForRowText(19, 41, "Make a hidden file")) << term.Dump();
  AnswerQuestion(term, "y");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Enter name of file ---> ")) << term.Dump();
  EXPECT_EQ(testing_support::DosAttrib(file), std::string("0x2\0", 4));

  OpenFile(term, file);
  term.Type("i");
  ASSERT_TRUE(term.WaitForRowText(22, 41, "This file is a hidden file.")) << term.Dump();
  EXPECT_EQ(term.Text(20, 41, 27), "The file's size is ->  1234");
  EXPECT_EQ(term.Text(21, 41, 35), "The attribute number of file ->0002");
  EXPECT_EQ(term.Text(19, 41, 19), "Year of the file ->");
  Leave(term);
}

TEST(FileToolOnTerminal, AShellThatDoesNotStartRedrawsWithTheOtherBanner) {
  TempDirectory dir;
  const std::string file = dir.File("f");
  PtyOptions options = Zankit();
  std::erase(options.unsetEnv, "COMSPEC");
  options.env = {{"COMSPEC", ""}};  // set but empty: nothing runs
  PtyScreen term(options);
  EnterFileTool(term);
  OpenFile(term, file);
  term.Type("m");
  ASSERT_TRUE(term.WaitForRowText(2, 14, "Tobrin Harrowind's File Manipulator version 5.5"))
      << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Is there another file ? ")) << term.Dump();
  // The whole screen was blanked: no main frame, no Filename window.
  EXPECT_EQ(term.Text(0, 0, 80), std::string(80, ' '));
  EXPECT_EQ(term.Background(0, 0), kAnsiGrey);
  EXPECT_EQ(term.Text(21, 4, 20), std::string(20, ' '));
  Leave(term);
}

// The shell runs in the full-screen window's inside, from the Action window's cursor; after it the
// screen is blanked and the windows come back with the other banner.
TEST(FileToolOnTerminal, TheShellGetsTheInsideOfTheFrameAndTheOtherBannerFollows) {
  TempDirectory dir;
  const std::string file = dir.File("f");
  PtyOptions options = Zankit();
  options.env = {{"COMSPEC", "/bin/sh"}, {"PS1", "sh> "}};
  options.unsetEnv = {"ENV", "ZANKIT_PRINTER"};
  PtyScreen term(options);
  EnterFileTool(term);
  OpenFile(term, file);
  term.Type("m");
  ASSERT_TRUE(term.WaitForRowText(20, 41, "Shell out to DOS")) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(21, 41, "sh> ")) << term.Dump();
  term.Type("stty size\r");
  // The line end goes to the first column inside the main window's frame.
  ASSERT_TRUE(term.WaitForRowText(22, 0, "\u255123 78 ")) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(23, 1, "sh> ")) << term.Dump();
  EXPECT_EQ(term.Text(24, 0, 1), "\u255a");
  term.Type("exit\r");
  ASSERT_TRUE(term.WaitForRowText(2, 14, "Tobrin Harrowind's File Manipulator version 5.5"))
      << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Is there another file ? ")) << term.Dump();
  ASSERT_TRUE(term.Settle());  // the rows below the question may still be on their way
  // The whole screen was blanked in black on grey: nothing of the shell is left.
  for (int row : {0, 22, 23, 24}) {
    EXPECT_EQ(term.Text(row, 0, 80), std::string(80, ' ')) << term.Dump();
    EXPECT_EQ(term.Background(row, 0), kAnsiGrey);
  }
  Leave(term);
}

TEST(FileToolOnTerminal, ADirectoryOrAFifoJustBringsThePromptBack) {
  TempDirectory dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  const std::string file = dir.File("f");
  const std::size_t entries = dir.EntryCount();
  PtyScreen term(Zankit());
  EnterFileTool(term);
  // Were any of them to open, or to block, the good name after them would never be asked for.
  for (const std::string& bad : {dir / "fifo", dir.path(), dir / "missing"}) term.Type(bad + "\r");
  OpenFile(term, file);
  EXPECT_EQ(term.Text(6, 4, 24 + file.size()), "Enter name of file ---> " + file);
  term.Type("\x1b");
  Leave(term);
  EXPECT_EQ(dir.EntryCount(), entries);
}

TEST(FileToolOnTerminal, CtrlCInAPopUpMenuEndsTheProgramAndTheBoxStays) {
  struct Case {
    std::string keys;   // from the open file's action menu to the menu under test
    std::string title;  // in the box's top edge
    int titleCol;
    int lastRow;  // the bottom edge of the box
    std::string secondItem;
  };
  const Case cases[] = {
      {"", "Menu", 34, 18, " Normal           "},
      {"c", "Language", 31, 17, " Pascal         "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDirectory dir;
    const std::string file = dir.File("f", "text\r\n");
    PtyScreen term(Zankit());
    EnterFileTool(term);
    OpenFile(term, file);
    term.Type(c.keys);
    ASSERT_TRUE(term.WaitForRowText(8, c.titleCol, c.title)) << term.Dump();
    term.Type("\x1b[B");  // Down: the second item is highlighted
    ASSERT_TRUE(term.WaitUntil([&] { return term.Background(10, 30) == kAnsiGrey; }))
        << term.Dump();
    term.Type("\x03");
    EXPECT_EQ(term.WaitExit(), 6);
    // The line end that puts the shell's prompt below the screen scrolled it up one row.
    const int up = 1;
    EXPECT_EQ(term.Text(8 - up, c.titleCol, static_cast<int>(c.title.size())), c.title);
    EXPECT_EQ(term.Text(10 - up, 27, static_cast<int>(c.secondItem.size())), c.secondItem);
    EXPECT_EQ(term.Background(10 - up, 27), kAnsiGrey);
    EXPECT_EQ(term.Background(9 - up, 27), kAnsiBlack);
    EXPECT_EQ(term.Text(c.lastRow - up, 26, 1), "\u255a");  // the bottom-left corner
    EXPECT_EQ(term.CursorRow(), 24) << term.Dump();
    EXPECT_EQ(term.CursorCol(), 0) << term.Dump();
  }
}

TEST(FileToolOnTerminal, TheNameLimitCountsCharactersNotBytes) {
  TempDirectory dir;
  // 25 characters, 30 bytes in UTF-8.
  const std::string name = "\u00e9\u00e0\u00fc\u00f6\u00dfabcdefghijklmnop.txt";
  const std::string file = dir.File(name, "text\r\n", 0644);
  PtyOptions options = Zankit();
  options.cwd = dir.path();
  PtyScreen term(options);
  EnterFileTool(term);
  term.Type(name + "X\r");  // a 26th character is dropped
  ASSERT_TRUE(term.WaitForText("Delete file date")) << term.Dump();
  EXPECT_EQ(term.Text(21, 4, 26), name + " ");
  term.Type("r");  // Read-only, through the DOS attribute service
  ASSERT_TRUE(term.WaitForRowText(19, 41, "Make a read-only file")) << term.Dump();
  AnswerQuestion(term, "n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(testing_support::ModeOf(file) & 0222, 0u);
}

}  // namespace
