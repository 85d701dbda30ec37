// cymbrel headless: its banner and tables, its loop as the bytes it writes to standard output and
// to the terminal.
#include "standalone/cymbrel.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/core/system.h"
#include "platform/exec/direct_child.h"
#include "platform/exec/loader.h"
#include "platform/files/redirection.h"
#include "platform/video/display.h"
#include "platform/video/stream_display.h"
#include "platform/video/tty.h"
#include "screen/screen_menu_box.h"
#include "screen/video_mode_table.h"
#include "standalone/banner.h"
#include "standalone/video_mode_table.h"
#include "tests/support/memory_file.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"
#include "tests/support/terminal_emulator.h"

namespace {

using platform::Word;
using testing_support::MemoryFile;
using testing_support::ReadWholeFile;
using testing_support::ScopedEnvironment;
using testing_support::TempDirectory;

constexpr std::string_view kQuestion = "Try again (y/n)? -->";
constexpr std::string_view kColorPrompt = "Enter the number (in decimal) for the color desired -->";
constexpr std::string_view kModePrompt = "  ---ENTER CHOICE OF BIOS VIDEO MODE -->";

// ANSI palette indexes of the PC colours the tests use.
constexpr int kBlack = 0, kBlue = 4, kLightGrey = 7, kYellow = 11, kBrightWhite = 15;

// What a 25x80 terminal shows after these bytes.
using Terminal = testing_support::TerminalEmulator;

// Records the programs it is asked to run instead of running them.
class RecordingConsole : public platform::ChildConsole {
 public:
  Word Run(const std::vector<std::string>& argv) override {
    runs.push_back(argv);
    return platform::kDosProgramRan;
  }
  std::vector<std::vector<std::string>> runs;
};

// cymbrel as its main sets it up, with the keys from a script and standard output and the user's
// terminal in memory. By default they are two files, as when standard output is redirected; with
// one stream the text and the screen operations land in the same place, as on a terminal.
class Cymbrel {
 public:
  enum class Output { kRedirected, kTerminal };
  explicit Cymbrel(Output output = Output::kRedirected)
      : display_(out.fd(), output == Output::kTerminal ? out.fd() : terminal.fd()),
        keyboard_(&keys, true) {
    cymbrel::ResetProgramState();
    platform::InstallDisplay(&display_);
    platform::InstallKeyboard(&keyboard_);
    platform::InstallChildConsole(&shell);
  }
  ~Cymbrel() {
    platform::InstallChildConsole(nullptr);
    platform::InstallKeyboard(nullptr);
    platform::InstallDisplay(nullptr);
    cymbrel::ResetProgramState();
  }

  int Run() {
    const int code = platform::RunProgram(cymbrel::RunCymbrel);
    display_.Flush();
    return code;
  }

  MemoryFile out;
  MemoryFile terminal;
  platform::ScriptedByteSource keys;
  RecordingConsole shell;

 private:
  platform::StreamDisplay display_;
  platform::Keyboard keyboard_;
};

template <typename Table>
std::string Lines(const Table& table) {
  std::string text;
  for (std::string_view line : table) text.append(line).append("\r\n");
  return text;
}

std::string Banner() {
  return Lines(cymbrel::kBannerBox) + "\r\n";
}

// One pass of the loop as standard output receives it; `command` is what the command wrote.
std::string Pass(std::string_view command = "") {
  return "\r\n" + Lines(screen_menu::kScreenMenuBox) + std::string(screen_menu::kScreenMenuPrompt) +
         "\r\n" + std::string(command) + std::string(kQuestion) + "\r\n";
}

std::string ColorCommand(std::string_view typed) {
  return "\r\n" + std::string(kColorPrompt) + std::string(typed) + "\r\n";
}

std::string ModeCommand(std::string_view typed) {
  return Lines(cymbrel::kVideoModeTable) + std::string(kModePrompt) + std::string(typed) + "\r\n";
}

// ---- The banner and the mode table ----

TEST(CymbrelBanner, FixedLinesAndTheMarkDrawnOnlyWithUnderscoresBarsAndBlanks) {
  const auto& box = cymbrel::kBannerBox;
  const std::string stars(68, '*');
  const std::string empty = "*" + std::string(66, ' ') + "*";
  EXPECT_EQ(box[0], stars);
  EXPECT_EQ(box[1], empty);
  EXPECT_EQ(box[7], empty);
  EXPECT_EQ(box[8], "*                    COMPUTER SOFTWARE PRODUCTS                    *");
  EXPECT_EQ(box[9], stars);
  for (std::size_t i = 0; i < box.size(); ++i) {
    ASSERT_EQ(box[i].size(), cymbrel::kBannerWidth) << "line " << i + 1;
    EXPECT_EQ(box[i].front(), '*') << "line " << i + 1;
    EXPECT_EQ(box[i].back(), '*') << "line " << i + 1;
  }
  for (std::size_t i = 2; i <= 6; ++i) {
    const std::string_view inside = box[i].substr(1, 66);
    EXPECT_EQ(inside.find_first_not_of("_| "), std::string_view::npos) << "line " << i + 1;
    EXPECT_NE(inside.find_first_not_of(' '), std::string_view::npos) << "line " << i + 1;
  }
}

TEST(CymbrelBanner, MarkIsNineLettersSideBySideEachFiveRowsHigh) {
  // A letter is a run of columns with ink in some row; blank columns stand between letters.
  struct Letter {
    std::size_t first, last;
  };
  std::vector<Letter> letters;
  auto inked = [](std::size_t col) {
    for (std::size_t row = 2; row <= 6; ++row) {
      if (cymbrel::kBannerBox[row][col] != ' ') return true;
    }
    return false;
  };
  for (std::size_t col = 1; col < 67; ++col) {
    if (!inked(col)) continue;
    if (letters.empty() || letters.back().last != col - 1) {
      letters.push_back({col, col});
    } else {
      letters.back().last = col;
    }
  }
  ASSERT_EQ(letters.size(), 9u);
  for (std::size_t i = 0; i < letters.size(); ++i) {
    for (std::size_t row = 2; row <= 6; ++row) {
      const std::string_view part =
          cymbrel::kBannerBox[row].substr(letters[i].first, letters[i].last - letters[i].first + 1);
      EXPECT_NE(part.find_first_not_of(' '), std::string_view::npos)
          << "letter " << i + 1 << " has nothing on banner line " << row + 1;
    }
  }
}

TEST(CymbrelBanner, ModeTableIsZankitsWithTheAdapterMarksBlanked) {
  const auto& mine = cymbrel::kVideoModeTable;
  const auto& zankits = zankit::kVideoModeTable;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    ASSERT_EQ(mine[i].size(), 76u) << "line " << i + 1;
    if (i < 2 || i == 22) {
      EXPECT_EQ(mine[i], zankits[i]) << "line " << i + 1;
      continue;
    }
    // The description ends with the colour word or "(not used)"; only blanks follow to the "*".
    std::size_t end = 0;
    for (std::string_view word : {"B&W", "Color", "color", "(not used)"}) {
      const std::size_t at = zankits[i].find(word);
      if (at != std::string_view::npos) end = at + word.size();
    }
    ASSERT_GT(end, 0u) << "line " << i + 1;
    EXPECT_EQ(mine[i].substr(0, end), zankits[i].substr(0, end)) << "line " << i + 1;
    EXPECT_EQ(mine[i].substr(end), std::string(75 - end, ' ') + "*") << "line " << i + 1;
  }
}

// ---- The loop ----

TEST(CymbrelLoop, BannerOnceThenOneMenuPassPerAnswerUntilLowerCaseN) {
  struct Case {
    std::string keys;
    int passes;
  };
  const Case cases[] = {
      {"xn", 1},
      {"xyxn", 2},  // y: again, without the banner
      {"xNxn", 2},  // N is not n
      {"x\rx y\x1a"
       "xn",
       4},  // Enter, blank and Ctrl-Z are no n either
  };
  for (const Case& c : cases) {
    Cymbrel program;
    program.keys.Keys(c.keys);
    EXPECT_EQ(program.Run(), 0) << c.keys;
    std::string expected = Banner();
    for (int i = 0; i < c.passes; ++i) expected += Pass();
    EXPECT_EQ(program.out.Contents(), expected) << c.keys;
    EXPECT_EQ(program.terminal.Contents(), "") << c.keys;
    EXPECT_TRUE(program.keys.exhausted()) << c.keys;
  }
}

TEST(CymbrelLoop, KeysTheMenuDoesNotListRunNothing) {
  for (std::string key : {"B", "C", "D", "\r", "a", "3", " "}) {
    Cymbrel program;
    program.keys.Keys(key + "n");
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(program.out.Contents(), Banner() + Pass()) << "key " << key;
    EXPECT_EQ(program.terminal.Contents(), "") << "key " << key;
    EXPECT_TRUE(program.shell.runs.empty()) << "key " << key;
    EXPECT_EQ(platform::TextAttribute, platform::kNormalAttribute) << "key " << key;
  }
}

TEST(CymbrelLoop, KeysRunningOutBeforeTheAnswerIsAnErrorNotAHang) {
  Cymbrel program;
  program.keys.Keys("xy");
  EXPECT_THROW(program.Run(), platform::ScriptExhausted);
}

TEST(CymbrelLoop, CtrlCAtAKeyWaitEndsWithExitCode6) {
  for (std::string keys : {"\x03", "x\x03"}) {
    Cymbrel program;
    program.keys.Keys(keys);
    EXPECT_EQ(program.Run(), 6);
  }
}

// ---- The colour command ----

TEST(CymbrelColor, ClearsTheWholeScreenInTheNewAttributeAndAsksOnTheSecondRow) {
  struct Case {
    std::string typed;
    Word attribute;
    int foreground, background;
  };
  const Case cases[] = {
      {"31", 0x1F, kBrightWhite, kBlue},
      {"286", 286, kYellow, kBlue},  // 11EH: only 1EH reaches the screen
      {"7", 0x07, kLightGrey, kBlack},
      {"abc", 0, kBlack, kBlack},  // not a number: 0, black on black
  };
  for (const Case& c : cases) {
    Cymbrel program(Cymbrel::Output::kTerminal);
    program.keys.Keys("c" + c.typed + "\rn");
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(platform::TextAttribute, c.attribute) << c.typed;
    const Terminal screen(program.out.Contents());
    EXPECT_EQ(screen.RowText(1).substr(0, kQuestion.size()), kQuestion) << screen.Dump();
    EXPECT_EQ(screen.Foreground(1, 0), c.foreground) << c.typed;
    for (int row = 0; row < 25; ++row) {
      if (row != 1) {
        EXPECT_EQ(screen.RowText(row), std::string(80, ' ')) << c.typed << screen.Dump();
      }
      for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(screen.Background(row, col), c.background)
            << c.typed << " row " << row << " column " << col;
      }
    }
    EXPECT_EQ(screen.CursorRow(), 2);
    EXPECT_EQ(screen.CursorCol(), 0);
  }
}

TEST(CymbrelColor, WithOutputRedirectedTheTextHoldsNoColoursAndTheTerminalIsCleared) {
  Cymbrel program;
  program.keys.Keys("c31\rn");
  EXPECT_EQ(program.Run(), 0);
  EXPECT_EQ(program.out.Contents(), Banner() + Pass(ColorCommand("31")));
  const Terminal screen(program.terminal.Contents());
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(screen.RowText(row), std::string(80, ' '));
    for (int col = 0; col < 80; ++col) ASSERT_EQ(screen.Background(row, col), kBlue);
  }
  EXPECT_EQ(screen.CursorRow(), 0);
  EXPECT_EQ(screen.CursorCol(), 0);
}

// ---- The video mode command ----

TEST(CymbrelVideoMode, ListsTheModesSetsTheLowByteAndAsksAtTheTopLeft) {
  struct Case {
    std::string typed;
    Word mode;
  };
  const Case cases[] = {{"3", 3}, {"259", 3}, {"abc", 0}, {"19", 19}};
  for (const Case& c : cases) {
    Cymbrel program;
    program.keys.Keys("b" + c.typed + "\rn");
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(platform::CurrentVideoMode(), c.mode) << c.typed;
    EXPECT_EQ(program.out.Contents(), Banner() + Pass(ModeCommand(c.typed))) << c.typed;
  }
  // On a terminal: a blank screen in light grey on black, the question at the top-left.
  Cymbrel program(Cymbrel::Output::kTerminal);
  program.keys.Keys("c31\ryb3\rn");
  EXPECT_EQ(program.Run(), 0);
  const Terminal screen(program.out.Contents());
  EXPECT_EQ(screen.RowText(0), std::string(kQuestion) + std::string(80 - kQuestion.size(), ' '))
      << screen.Dump();
  for (int row = 1; row < 25; ++row) EXPECT_EQ(screen.RowText(row), std::string(80, ' '));
  EXPECT_EQ(screen.Background(12, 40), kBlack);
  EXPECT_EQ(screen.Foreground(0, 0), kLightGrey);
  EXPECT_EQ(screen.CursorRow(), 1);
  // The attribute chosen before stays the program's, for the next clear.
  EXPECT_EQ(platform::TextAttribute, 0x1F);
}

TEST(CymbrelVideoMode, AModeThatKeepsTheVideoMemoryOnlySendsTheCursorHome) {
  Cymbrel program(Cymbrel::Output::kTerminal);
  program.keys.Keys("b131\rn");  // 83H: mode 3, bit 7 set
  EXPECT_EQ(program.Run(), 0);
  EXPECT_EQ(platform::CurrentVideoMode(), 0x83);
  const Terminal screen(program.out.Contents());
  EXPECT_EQ(screen.RowText(0).substr(0, kQuestion.size()), kQuestion) << screen.Dump();
  EXPECT_EQ(screen.RowText(23).substr(0, kModePrompt.size() + 3), std::string(kModePrompt) + "131")
      << screen.Dump();
}

// ---- The shell command ----

TEST(CymbrelShell, RunsTheHostShellForCommandComWhateverComspecSays) {
  struct Case {
    const char* shell;
    std::string expected;
  };
  const Case cases[] = {{"/bin/sh", "/bin/sh"}, {nullptr, "/bin/sh"}};
  for (const Case& c : cases) {
    ScopedEnvironment env;
    if (c.shell != nullptr) {
      env.Set("SHELL", c.shell);
    } else {
      env.Unset("SHELL");
    }
    env.Set("COMSPEC", "/bin/false");
    Cymbrel program;
    program.keys.Keys("dn");
    EXPECT_EQ(program.Run(), 0);
    ASSERT_EQ(program.shell.runs.size(), 1u);
    EXPECT_EQ(program.shell.runs[0], std::vector<std::string>{c.expected});
    // Nothing written before or after the shell: the question follows at once.
    EXPECT_EQ(program.out.Contents(), Banner() + Pass());
  }
}

TEST(CymbrelShell, AShellThatCannotBeStartedLeadsStraightToTheQuestion) {
  ScopedEnvironment env;
  env.Set("SHELL", "/nonexistent/shell");
  Cymbrel program;
  program.keys.Keys("dn");
  EXPECT_EQ(program.Run(), 0);
  EXPECT_TRUE(program.shell.runs.empty());
  EXPECT_EQ(program.out.Contents(), Banner() + Pass());
}

}  // namespace
