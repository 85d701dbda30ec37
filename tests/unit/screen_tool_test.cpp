#include "screen/screen_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/video/display.h"
#include "platform/video/pc_screen.h"
#include "platform/windows/windows.h"
#include "screen/screen_menu_box.h"
#include "screen/video_mode_table.h"
#include "shell/globals.h"
#include "shell/tool_shell.h"
#include "tests/support/headless.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

namespace {

using platform::Byte;
using testing_support::Headless;
using testing_support::ScopedEnvironment;
using testing_support::TempDirectory;

constexpr std::string_view kQuestion = "Try CYMBREL again (y/n)? -->";
constexpr std::string_view kModePrompt = "  ---ENTER CHOICE OF BIOS VIDEO MODE -->";
constexpr std::string_view kColorPrompt = "Enter the number (in decimal) for the color desired -->";
constexpr Byte kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr Byte kVertical = 0xBA;

// The text as it fills the 78 columns inside a full-screen window.
std::string Inside(std::string_view text) {
  std::string line(text);
  line.resize(78, ' ');
  return line;
}

// zankit from its start until the script runs out at a key wait; the screen then shows that wait.
void RunShellUntilKeysRunOut(Headless& h) {
  EXPECT_THROW(h.Run(zankit::RunToolShell), platform::ScriptExhausted) << h.Dump();
}

void ExpectFreshWindowWithQuestion(const Headless& h) {
  EXPECT_EQ(h.Char(0, 0), kTopLeft);
  EXPECT_EQ(h.Char(0, 79), kTopRight);
  EXPECT_EQ(h.Char(24, 0), kBottomLeft);
  EXPECT_EQ(h.Char(24, 79), kBottomRight);
  EXPECT_EQ(h.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  EXPECT_EQ(h.Text(1, 1, 78), Inside(kQuestion)) << h.Dump();
  for (int row = 2; row < 24; ++row) EXPECT_EQ(h.Text(row, 1, 78), Inside("")) << row;
  EXPECT_EQ(h.screen.cursorRow(), 1);
  EXPECT_EQ(h.screen.cursorCol(), 29);
}

// Passes everything to the screen, and keeps what the screen showed when the mode was set and
// where the stack stood then.
class ModeSetSpy : public platform::DisplayDevice {
 public:
  explicit ModeSetSpy(platform::PcScreen& screen) : screen_(screen) {
    platform::InstallDisplay(this);
  }
  void WriteChar(Byte ch) override { screen_.WriteChar(ch); }
  void ClearArea() override { screen_.ClearArea(); }
  void ScrollUp(int lines, platform::Rect rect, Byte attr) override {
    screen_.ScrollUp(lines, rect, attr);
  }
  void SetMode(Byte mode) override {
    atModeSet = screen_.cells();
    modes.push_back(mode);
    frames.insert(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
    screen_.SetMode(mode);
  }
  void Flush() override { screen_.Flush(); }

  std::string RowAtModeSet(int row) const {
    std::string text;
    for (const platform::Cell& cell : atModeSet[row]) text.push_back(static_cast<char>(cell.ch));
    return text.substr(1, 78);
  }

  platform::ScreenCells atModeSet{};
  std::vector<Byte> modes;
  std::set<std::uintptr_t> frames;

 private:
  platform::PcScreen& screen_;
};

TEST(ScreenTool, MenuBoxFollowsTheShellPromptAfterOneEmptyLine) {
  Headless h;
  h.keys.Keys("c");
  RunShellUntilKeysRunOut(h);
  // One empty line, 13 box lines and the prompt from row 12 on: the window scrolled twice.
  EXPECT_EQ(h.Text(8, 1, 22), "-----ENTER CHOICE --->");
  EXPECT_EQ(h.Text(9, 1, 78), Inside(""));
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(h.Text(10 + i, 1, 78), Inside(screen_menu::kScreenMenuBox[i])) << h.Dump();
  }
  EXPECT_EQ(h.Text(23, 1, 78), Inside("--->"));
  EXPECT_EQ(h.screen.cursorRow(), 23);
  EXPECT_EQ(h.screen.cursorCol(), 5);
}

TEST(ScreenTool, KeysThatAreNoCommandRunNothingAndAreNotShown) {
  for (std::string key : {"B", "C", "D", "x", "\r", "\x1b"}) {
    Headless h;
    h.keys.Keys("c" + key);
    RunShellUntilKeysRunOut(h);
    EXPECT_EQ(h.Text(21, 1, 78), Inside(screen_menu::kScreenMenuBox[12])) << "key " << key;
    EXPECT_EQ(h.Text(22, 1, 78), Inside("--->")) << "key " << key;
    EXPECT_EQ(h.Text(23, 1, 78), Inside(kQuestion)) << "key " << key;
    EXPECT_EQ(h.screen.cursorRow(), 23);
    EXPECT_EQ(h.screen.cursorCol(), 29);
  }
}

TEST(ScreenTool, OnlyLowerCaseNReturnsToTheShell) {
  {
    Headless h;
    h.keys.Keys("c").Keys("xN").Keys("xy").Keys("x\r");
    RunShellUntilKeysRunOut(h);
    EXPECT_EQ(h.Text(22, 1, 78), Inside(screen_menu::kScreenMenuBox[12])) << h.Dump();
    EXPECT_EQ(h.Text(23, 1, 78), Inside("--->"));
  }
  {
    Headless h;
    h.keys.Keys("c").Keys("xN").Keys("xn");
    RunShellUntilKeysRunOut(h);
    EXPECT_EQ(h.Text(0, 28, 23), "ZANDORA-KIT version 1.4");
    EXPECT_EQ(h.Text(1, 1, 32), "try ZANDORA-KIT again? (y/n) -->");
  }
}

TEST(VideoMode, TableScrollsSoItsTitleLineIsTheFirstRowAtThePrompt) {
  Headless h;
  h.keys.Keys("cb25");
  RunShellUntilKeysRunOut(h);
  EXPECT_EQ(h.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  EXPECT_EQ(h.Char(12, 0), kVertical);
  for (int row = 1; row <= 22; ++row) {
    EXPECT_EQ(h.Text(row, 1, 78), Inside(zankit::kVideoModeTable[row])) << h.Dump();
  }
  EXPECT_EQ(h.Text(23, 1, 78), Inside(std::string(kModePrompt) + "25"));
  EXPECT_EQ(h.screen.cursorRow(), 23);
  EXPECT_EQ(h.screen.cursorCol(), 43);
}

TEST(VideoMode, AtTheModeSetTheTitleLineHasLeftTheWindowToo) {
  Headless h;
  ModeSetSpy spy(h.screen);
  h.keys.Keys("cb259\r");
  RunShellUntilKeysRunOut(h);
  ASSERT_EQ(spy.modes, std::vector<Byte>{3});
  for (int row = 1; row <= 21; ++row) {
    EXPECT_EQ(spy.RowAtModeSet(row), Inside(zankit::kVideoModeTable[row + 1])) << row;
  }
  EXPECT_EQ(spy.RowAtModeSet(22), Inside(std::string(kModePrompt) + "259"));
  EXPECT_EQ(spy.RowAtModeSet(23), Inside(""));
}

TEST(VideoMode, TheBiosGetsTheLowEightBitsOfWhatWasRead) {
  struct Case {
    std::string typed;
    platform::Word mode;
  };
  const Case cases[] = {
      {"3", 3},     {"259", 3},     // 103H
      {"0", 0},     {"1", 1},       // 40 columns: the window still spans 80
      {"19", 19},   {"11", 11},     // outside the table or marked unused: not checked
      {"abc", 0},   {"12x", 12},    // not a number: the value ReadNumber delivers
      {"70000", 0}, {"131", 0x83},  // too large; bit 7 keeps the screen, still a new window
  };
  for (const Case& c : cases) {
    Headless h;
    h.keys.Keys("cb" + c.typed + "\r");
    RunShellUntilKeysRunOut(h);
    EXPECT_EQ(platform::CurrentVideoMode(), c.mode) << c.typed;
    ExpectFreshWindowWithQuestion(h);
  }
}

TEST(VideoMode, TheNextPassWritesItsBoxBelowTheQuestionInTheNewWindow) {
  Headless h;
  h.keys.Keys("cb3\ry");
  RunShellUntilKeysRunOut(h);
  EXPECT_EQ(h.Text(1, 1, 78), Inside(kQuestion));
  EXPECT_EQ(h.Text(2, 1, 78), Inside(""));
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(h.Text(3 + i, 1, 78), Inside(screen_menu::kScreenMenuBox[i])) << h.Dump();
  }
  EXPECT_EQ(h.Text(16, 1, 78), Inside("--->"));
}

TEST(ScreenColor, TheNumberColoursWhatComesAfterItOnly) {
  struct Case {
    std::string typed;
    platform::Word stored;
    Byte shown;
  };
  const Case cases[] = {
      {"30", 30, 0x1E}, {"286", 286, 0x1E},  // yellow on blue; 11EH keeps its low 8 bits
      {"7", 7, 0x07},   {"0", 0, 0x00},      // the start's colours; black on black
      {"abc", 0, 0x00},
  };
  for (const Case& c : cases) {
    Headless h;
    h.keys.Keys("cc" + c.typed + "\r");
    RunShellUntilKeysRunOut(h);
    EXPECT_EQ(platform::TextAttribute, c.stored) << c.typed;
    // The prompt and the echo were written before the number took effect.
    EXPECT_EQ(h.Text(22, 1, 78), Inside(std::string(kColorPrompt) + c.typed)) << h.Dump();
    EXPECT_EQ(h.Attr(22, 1), 0x07);
    EXPECT_EQ(h.Attr(22, 56), 0x07);
    // The line scrolled in and the question are in the new colours; the frame keeps its own.
    EXPECT_EQ(h.Text(23, 1, 78), Inside(kQuestion));
    for (int col = 1; col < 79; ++col) ASSERT_EQ(h.Attr(23, col), c.shown) << c.typed << col;
    EXPECT_EQ(h.Attr(23, 0), 0x07);
    EXPECT_EQ(h.Attr(23, 79), 0x07);
  }
}

TEST(ScreenColor, TheColourCarriesIntoTheShellsNextWindows) {
  for (std::string after : {"30\rn", "286\rny"}) {
    Headless h;
    h.keys.Keys("cc" + after);
    RunShellUntilKeysRunOut(h);
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(h.Attr(row, col), 0x1E) << after << " row " << row << " col " << col;
      }
    }
    EXPECT_EQ(h.Char(0, 0), kTopLeft);
  }
}

// The screen a key that runs no command leaves: a shell that cannot start must leave the same.
struct Snapshot {
  platform::ScreenCells cells;
  int row;
  int col;
};
Snapshot AfterNoCommand() {
  Headless h;
  h.keys.Keys("cx");
  RunShellUntilKeysRunOut(h);
  return {h.screen.cells(), h.screen.cursorRow(), h.screen.cursorCol()};
}

TEST(DosShell, AShellThatCannotStartLeadsStraightToTheQuestion) {
  const Snapshot expected = AfterNoCommand();
  TempDirectory dir;
  const std::string plainFile = dir.File("n", "not a program\n");
  // 28 characters naming a shell; the first 26 name a directory.
  const std::string tooLong = "/bin/../bin/../bin/../bin/sh";

  struct Case {
    const char* what;
    std::optional<std::string> comspec;
  };
  const Case cases[] = {
      {"unset", std::nullopt},
      {"empty", ""},
      {"no such file", "/no/such/shell"},
      {"directory", dir.path()},
      {"not executable", plainFile},
      {"too long", tooLong},
  };
  for (const Case& c : cases) {
    ScopedEnvironment env;
    if (c.comspec) {
      env.Set("COMSPEC", *c.comspec);
    } else {
      env.Unset("COMSPEC");
    }
    Headless h;
    h.keys.Keys("cd");
    RunShellUntilKeysRunOut(h);
    EXPECT_EQ(zankit::commandPath, c.comspec.value_or("").substr(0, 26)) << c.what;
    EXPECT_TRUE(h.screen.cells() == expected.cells) << c.what << "\n" << h.Dump();
    EXPECT_EQ(h.screen.cursorRow(), expected.row) << c.what;
    EXPECT_EQ(h.screen.cursorCol(), expected.col) << c.what;
  }
}

// A real shell as COMSPEC, with a prompt of its own and no start-up file.
void UseRealShell(ScopedEnvironment& env) {
  env.Set("COMSPEC", "/bin/sh").Set("PS1", "sh> ").Unset("ENV");
}

int RowStartingWith(const Headless& h, int col, std::string_view text) {
  for (int row = 0; row < 25; ++row) {
    if (h.Text(row, col, static_cast<int>(text.size())) == text) return row;
  }
  return -1;
}

TEST(DosShell, ARealShellRunsInTheScreenAndTheQuestionFollowsItsCursor) {
  ScopedEnvironment env;
  UseRealShell(env);
  Headless h;
  h.keys.Keys("cd").Keys("echo hello\rexit\r").Hold();
  RunShellUntilKeysRunOut(h);
  EXPECT_EQ(zankit::commandPath, "/bin/sh");
  // The command's output, behind the prompt or on a line of its own: when the shell prints its
  // first prompt, before or after the terminal has echoed the typed lines, is the shell's affair.
  // Its line ends go to the window's first column.
  int hello = RowStartingWith(h, 1, "hello ");
  if (hello < 0) hello = RowStartingWith(h, 1, "sh> hello ");
  EXPECT_GE(hello, 0) << h.Dump();
  // The shell started where the cursor stood, inside the window below the menu prompt; nothing
  // was cleared.
  const int menuPrompt = RowStartingWith(h, 1, "---> ");
  ASSERT_GE(menuPrompt, 0) << h.Dump();
  EXPECT_EQ(h.Char(menuPrompt + 1, 0), kVertical) << h.Dump();
  const std::string firstOutput = h.Text(menuPrompt + 1, 1, 10);
  EXPECT_TRUE(firstOutput.starts_with("sh> ") || firstOutput == "echo hello") << h.Dump();
  EXPECT_EQ(h.Text(menuPrompt - 1, 1, 70), screen_menu::kScreenMenuBox[12]);
  // The shell scrolled the window's inside alone, and ended with its cursor on the last inside
  // row (behind its last prompt, or at the start of the row when the line typed after it was
  // echoed there): the question stands at that cursor.
  for (int row = 1; row < 24; ++row) {
    EXPECT_EQ(h.Char(row, 0), kVertical) << row << "\n" << h.Dump();
    EXPECT_EQ(h.Char(row, 79), kVertical) << row << "\n" << h.Dump();
  }
  EXPECT_EQ(h.Char(24, 0), 0xC8) << h.Dump();
  EXPECT_EQ(h.Char(24, 1), 0xCD) << h.Dump();
  EXPECT_EQ(h.screen.cursorRow(), 23);
  EXPECT_GT(23, hello);
  const int questionCol = h.screen.cursorCol() - static_cast<int>(kQuestion.size());
  EXPECT_TRUE(questionCol == 1 || (questionCol == 5 && h.Text(23, 1, 4) == "sh> ")) << h.Dump();
  EXPECT_EQ(h.Text(23, questionCol, 28), kQuestion) << h.Dump();
}

TEST(DosShell, KeysAfterTheShellHasEndedAnswerTheProgram) {
  ScopedEnvironment env;
  UseRealShell(env);
  Headless h;
  h.keys.Keys("cd").Keys("exit\r").Hold().Keys("n");
  RunShellUntilKeysRunOut(h);
  EXPECT_EQ(h.Text(0, 28, 23), "ZANDORA-KIT version 1.4") << h.Dump();
  EXPECT_EQ(h.Text(1, 1, 32), "try ZANDORA-KIT again? (y/n) -->");
}

TEST(DosShell, CtrlCBelongsToTheChildWhileItRuns) {
  ScopedEnvironment env;
  env.Set("COMSPEC", "/bin/cat");
  Headless h;
  h.keys.Keys("cd").Keys("\x03").Hold().Keys("n");
  // Not exit code 6: the program goes on to its own repeat question.
  RunShellUntilKeysRunOut(h);
  EXPECT_EQ(h.Text(1, 1, 32), "try ZANDORA-KIT again? (y/n) -->") << h.Dump();
}

TEST(ScreenTool, AThousandPassesKeepMemoryAndCallDepthFlat) {
  ScopedEnvironment env;
  env.Unset("COMSPEC");
  Headless h;
  ModeSetSpy spy(h.screen);
  for (int i = 0; i < 250; ++i) h.keys.Keys("b3\ry").Keys("c7\ry").Keys("dy").Keys("xy");
  std::weak_ptr<platform::WindowRecord> first;
  EXPECT_THROW(h.Run([&] {
    platform::OpenFramedWindow(zankit::mainWindow, 0, 0, 24, 79, true, "ZANDORA-KIT version 1.2");
    first = zankit::mainWindow;
    zankit::RunScreenTool();
  }),
               platform::ScriptExhausted);
  EXPECT_TRUE(h.keys.exhausted());
  EXPECT_EQ(spy.modes.size(), 250u);
  // Every mode set ran at the same depth: the passes are a loop, not a recursion.
  EXPECT_EQ(spy.frames.size(), 1u);
  // Only the last window is held (by mainWindow and as the current window).
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(zankit::mainWindow.use_count(), 2);
}

}  // namespace
