// zankit on a pseudo-terminal, read through a terminal emulator as a user would see it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::TempDirectory;

// A file that stat cannot examine gives 0, since st starts zeroed, and that differs from the
// 1'600'000'000 the test below sets. Only whole seconds are compared.
time_t ModificationTime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim.tv_sec;
}

// The default of 25 rows by 80 columns is the smallest size the program accepts. Both variables
// are removed so that the host's own settings do not reach the program.
PtyOptions Zankit(int rows = 25, int cols = 80) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.rows = rows;
  options.cols = cols;
  options.unsetEnv = {"COMSPEC", "ZANKIT_PRINTER"};
  return options;
}

constexpr int kAnsiWhite = 7;  // PC light grey shows as ANSI colour 7
constexpr int kAnsiBlack = 0;

TEST(ShellOnTerminal, PaintsTheMainMenuWithBoxGlyphsAndColours) {
  PtyScreen term(Zankit());
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  // The prompt's 22 characters fill columns 1 to 22, so the cursor belongs in column 23. It is
  // waited for separately because the text can be complete before the cursor has come to rest.
  ASSERT_TRUE(term.WaitUntil([&] { return term.CursorRow() == 10 && term.CursorCol() == 23; }))
      << term.Dump();
  // Text counts screen cells, not UTF-8 bytes: the corner and 27 bars fill columns 0 to 27, and
  // the title follows from column 28.
  EXPECT_EQ(
      term.Text(0, 0, 28), "╔" + [] {
        std::string s;
        for (int i = 0; i < 27; ++i) s += "═";
        return s;
      }());
  EXPECT_EQ(term.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  EXPECT_EQ(term.Text(0, 79, 1), "╗");
  EXPECT_EQ(term.Text(24, 0, 1), "╚");
  EXPECT_EQ(term.Text(24, 79, 1), "╝");
  EXPECT_EQ(term.Text(12, 0, 1), "║");
  EXPECT_EQ(term.Text(12, 79, 1), "║");
  EXPECT_EQ(term.Text(4, 1, 62), "|         Tobrin L. Harrowind's ZANDORA-KIT program         | ");
  EXPECT_EQ(term.Text(9, 1, 61), "____________________________________________________________|");
  // Both corners and one letter of the title, which spans columns 28 to 50, are sampled.
  for (int col : {0, 30, 79}) {
    EXPECT_EQ(term.Foreground(0, col), kAnsiWhite);
    EXPECT_EQ(term.Background(0, col), kAnsiBlack);
    EXPECT_EQ(term.Background(15, col), kAnsiBlack);
  }
}

TEST(ShellOnTerminal, RepeatWindowAndExitCodes) {
  struct Case {
    std::string keys;
    int exitCode;
  };
  const Case cases[] = {
      {"xn", 0},     // a key that selects nothing, then n
      {"xNxn", 0},   // N starts a new pass
      {"\x03", 6},   // Ctrl-C at the main menu
      {"x\x03", 6},  // Ctrl-C at the repeat question
  };
  for (const Case& c : cases) {
    PtyScreen term(Zankit());
    ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
    for (char key : c.keys) {
      const bool repeat = term.Text(1, 1, 5) == "try Z";
      term.Type(std::string(1, key));
      if (key == 'x') {
        ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
      } else if (key == 'N' && repeat) {
        ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
      }
    }
    EXPECT_EQ(term.WaitExit(), c.exitCode) << c.keys;
    if (c.exitCode == 0) {
      // The repeat window stays, one row up: the line end that puts the cursor below the
      // screen scrolled the 25 rows of the terminal.
      EXPECT_EQ(term.Text(0, 1, 32), "try ZANDORA-KIT again? (y/n) -->");
      EXPECT_EQ(term.Text(23, 0, 1), "\u255a");
      EXPECT_EQ(term.CursorRow(), 24);
      EXPECT_EQ(term.CursorCol(), 0);
    }
  }
}

// The message's rows, each trimmed, joined by blanks: the sentence as it was meant, unless a
// word was broken across two rows.
std::string MessageRows(const PtyScreen& term) {
  std::string joined;
  for (int row = 0; row < term.Rows(); ++row) {
    std::string text = term.RowText(row);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased and then skipped.
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += text;
  }
  return joined;
}

TEST(ShellOnTerminal, ASmallTerminalGetsAMessageWrappedAtItsBlanks) {
  // Each pair is rows, then columns, while the message names the columns first: {24, 79} must read
  // "79x24", one short in both directions.
  for (const auto& [rows, cols] : {std::pair{20, 60}, std::pair{24, 79}, std::pair{10, 21}}) {
    SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
    PtyScreen term(Zankit(rows, cols));
    ASSERT_TRUE(term.WaitForText("enlarge")) << term.Dump();
    // "enlarge" is not the message's last word, so it can appear before the sentence is complete.
    ASSERT_TRUE(term.Settle()) << term.Dump();
    EXPECT_EQ(MessageRows(term),
              "This program needs a terminal of at least 80x25 characters; "
              "this one has " +
                  std::to_string(cols) + "x" + std::to_string(rows) + ". Please enlarge it.")
        << term.Dump();
    term.Type("\x03");
    EXPECT_EQ(term.WaitExit(), 6);
  }
}

TEST(ShellOnTerminal, KeysTypedWhileTheScreenCannotBeSeenAreDropped) {
  TempDirectory dir;
  const std::string file = dir.File("a.txt");
  // The access time comes first and the modification time second, hence old[1] in the checks. A
  // date in 2020 is neither 1980 nor today, so any write to it shows.
  struct timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};  // September 2020
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
  PtyOptions options = Zankit();
  options.cwd = dir.path();
  PtyScreen term(options);
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("f");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Enter name of file ---> ")) << term.Dump();
  ASSERT_TRUE(term.Settle()) << term.Dump();
  // The rows and the cursor are kept so that the return to full size can be compared with the
  // exact screen the user left.
  const std::vector<std::string> before = term.ScreenRows();
  const int cursorRow = term.CursorRow();
  const int cursorCol = term.CursorCol();

  term.Resize(20, 70);
  ASSERT_TRUE(term.WaitForText("Please enlarge it.")) << term.Dump();
  // Blind, these would open a.txt and set its date to 1980.
  term.Type("a.txt\rd");
  // The keys must have been read while the terminal is still too small. Any left waiting when it
  // grows again would count as ordinary typing at the name prompt.
  ASSERT_TRUE(term.WaitForKeysRead()) << term.Dump();
  term.Resize(21, 70);  // still too small: the message follows the size
  ASSERT_TRUE(term.WaitForText("70x21.")) << term.Dump();
  term.Resize(25, 80);
  ASSERT_TRUE(term.WaitUntil([&] { return term.ScreenRows() == before; })) << term.Dump();
  EXPECT_EQ(term.CursorRow(), cursorRow);
  EXPECT_EQ(term.CursorCol(), cursorCol);
  EXPECT_EQ(ModificationTime(file), old[1].tv_sec);

  // The name prompt still waits, with nothing typed.
  term.Type("a.txt\r");
  ASSERT_TRUE(term.WaitForText("Delete file date")) << term.Dump();
  EXPECT_EQ(term.Text(6, 4, 29), "Enter name of file ---> a.txt");
  // Escape leaves the date menu without a choice, so the file must still carry its old date at the
  // end.
  term.Type("\x1b");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Is there another file ? ")) << term.Dump();
  term.Resize(20, 70);
  ASSERT_TRUE(term.WaitForText("Please enlarge it.")) << term.Dump();
  term.Type("\x03");  // Ctrl-C still ends the program
  EXPECT_EQ(term.WaitExit(), 6);
  EXPECT_EQ(ModificationTime(file), old[1].tv_sec);
}

TEST(ShellOnTerminal, AResizeRepaintsTheWholeScreen) {
  // Both the first size and the new one are large enough for the program, so the menu must come
  // back rather than the message asking for a larger terminal.
  PtyScreen term(Zankit(30, 100));
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Resize(25, 80);
  // The emulator forgets nothing on a resize, so a repaint shows as the frame drawn again.
  const std::size_t before = term.RawOutput().size();
  ASSERT_TRUE(term.WaitUntil([&] { return term.RawOutput().size() > before + 2000; }))
      << term.Dump();
  // The menu was already on the emulator's screen, so this text proves a repaint only together
  // with the new output awaited above.
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("xn");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(ShellOnTerminal, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    int signal;  // 0: the user answers n
    int exitStatus;
  };
  // A signal is expected to end in 128 plus its number, as SIGTERM, 15, gives 143. SIGINT sent
  // from outside thus gives 130, unlike a typed Ctrl-C, which gives 6.
  const Case cases[] = {
      {"n", 0, 0},
      {"SIGTERM", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", SIGHUP, 128 + SIGHUP},
      {"SIGINT", SIGINT, 128 + SIGINT},
      {"a crash", SIGSEGV, 128 + SIGSEGV},
  };
  for (const Case& c : cases) {
    PtyScreen term(Zankit());
    ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
    // Line editing must be off while the program runs; otherwise finding it on after the exit
    // would not show that anything was restored.
    EXPECT_FALSE(term.LineEditingOn()) << c.name;
    if (c.signal == 0) {
      term.Type("xn");
    } else {
      kill(term.Pid(), c.signal);
    }
    EXPECT_EQ(term.WaitExit(), c.exitStatus) << c.name;
    EXPECT_TRUE(term.LineEditingOn()) << c.name;
    // Autowrap back on and the cursor visible.
    EXPECT_NE(term.RawOutput().rfind("\x1b[?7h"), std::string::npos) << c.name;
    EXPECT_TRUE(term.CursorVisible()) << c.name;
  }
}

}  // namespace
