// cymbrel headless: its banner and tables, its loop as the bytes it writes to standard output and
// to the terminal, and the platform pieces only it uses (the stream display, the direct child).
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
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

namespace {

using platform::Word;
using testing_support::ReadWholeFile;
using testing_support::ScopedEnvironment;
using testing_support::TempDirectory;

constexpr std::string_view kQuestion = "Try again (y/n)? -->";
constexpr std::string_view kColorPrompt = "Enter the number (in decimal) for the color desired -->";
constexpr std::string_view kModePrompt = "  ---ENTER CHOICE OF BIOS VIDEO MODE -->";

// ANSI palette indexes of the PC colours the tests use.
constexpr int kBlack = 0, kBlue = 4, kLightGrey = 7, kYellow = 11, kBrightWhite = 15;

// An anonymous file in memory: what was written to it, byte for byte.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("cymbrel-test", MFD_CLOEXEC)) {}
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }
  std::string Contents() const {
    std::string bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  int fd_;
};

// What a 25x80 terminal shows after these bytes.
class Terminal {
 public:
  explicit Terminal(std::string_view bytes) : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
  }
  std::string Row(int row) const {
    std::string text;
    for (int col = 0; col < 80; ++col) {
      const uint32_t ch = Cell(row, col).chars[0];
      text.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
    }
    return text;
  }
  int Foreground(int row, int col) const {
    const VTermScreenCell cell = Cell(row, col);
    return Index(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  }
  int Background(int row, int col) const {
    const VTermScreenCell cell = Cell(row, col);
    return Index(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  }
  int CursorRow() const { return Cursor().row; }
  int CursorCol() const { return Cursor().col; }
  std::string Dump() const {
    std::string dump;
    for (int row = 0; row < 25; ++row) dump += Row(row) + "|\n";
    return dump;
  }

 private:
  struct Deleter {
    void operator()(VTerm* vt) const { vterm_free(vt); }
  };
  VTermScreenCell Cell(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }
  // -1 for the terminal's default colour.
  static int Index(const VTermColor& color, bool isDefault) {
    return !isDefault && VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -1;
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return pos;
  }
  std::unique_ptr<VTerm, Deleter> vt_;
  VTermScreen* screen_;
};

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
    EXPECT_EQ(screen.Row(1).substr(0, kQuestion.size()), kQuestion) << screen.Dump();
    EXPECT_EQ(screen.Foreground(1, 0), c.foreground) << c.typed;
    for (int row = 0; row < 25; ++row) {
      if (row != 1) {
        EXPECT_EQ(screen.Row(row), std::string(80, ' ')) << c.typed << screen.Dump();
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
    EXPECT_EQ(screen.Row(row), std::string(80, ' '));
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
  EXPECT_EQ(screen.Row(0), std::string(kQuestion) + std::string(80 - kQuestion.size(), ' '))
      << screen.Dump();
  for (int row = 1; row < 25; ++row) EXPECT_EQ(screen.Row(row), std::string(80, ' '));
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
  EXPECT_EQ(screen.Row(0).substr(0, kQuestion.size()), kQuestion) << screen.Dump();
  EXPECT_EQ(screen.Row(23).substr(0, kModePrompt.size() + 3), std::string(kModePrompt) + "131")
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

// ---- The stream display ----

// SIGPIPE ignored as cymbrel's main ignores it.
class IgnoringSigpipe {
 public:
  IgnoringSigpipe() { saved_ = signal(SIGPIPE, SIG_IGN); }
  ~IgnoringSigpipe() { signal(SIGPIPE, saved_); }

 private:
  sighandler_t saved_;
};

TEST(StreamDisplay, StandardOutputNobodyReadsEndsTheProgramAtItsNextKeyWait) {
  IgnoringSigpipe ignoring;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  platform::ScriptedByteSource keys;
  keys.Keys("xn");
  platform::Keyboard keyboard(&keys, true);
  int code;
  {
    platform::StreamDisplay display(fds[1], -1);
    platform::InstallDisplay(&display);
    platform::InstallKeyboard(&keyboard);
    code = platform::RunProgram(cymbrel::RunCymbrel);
  }
  platform::InstallKeyboard(nullptr);
  platform::InstallDisplay(nullptr);
  close(fds[1]);
  EXPECT_EQ(code, 6);
  EXPECT_FALSE(keys.exhausted());  // it did not go on answering questions nobody could see
}

TEST(StreamDisplay, ScrollingKeepsTheCursorAndItsColoursAndBlanksNarrowRegions) {
  MemoryFile out;
  {
    platform::StreamDisplay display(out.fd(), out.fd());
    platform::InstallDisplay(&display);
    for (char row = 'A'; row <= 'E'; ++row) {
      platform::VideoWriteChar(row);
      platform::VideoWriteChar(platform::kEndOfLine);
    }
    platform::VideoWriteChar('>');
    platform::ScrollRegionUp(2, 0, 0, 24, 79, 0x1F);  // the whole width: moved up two rows
    platform::ScrollRegionUp(0, 0, 0, 0, 39, 0x1F);   // a narrow one: blanked
    platform::VideoWriteChar('x');
    platform::InstallDisplay(nullptr);
  }
  const Terminal screen(out.Contents());
  EXPECT_EQ(screen.Row(0), std::string(80, ' ')) << screen.Dump();
  EXPECT_EQ(screen.Row(1).substr(0, 2), "D ") << screen.Dump();
  EXPECT_EQ(screen.Row(2).substr(0, 2), "E ") << screen.Dump();
  EXPECT_EQ(screen.Row(3).substr(0, 2), "> ") << screen.Dump();
  EXPECT_EQ(screen.Row(5).substr(0, 2), " x") << screen.Dump();
  EXPECT_EQ(screen.Background(24, 0), kBlue);
  EXPECT_EQ(screen.Background(0, 39), kBlue);
  EXPECT_EQ(screen.Background(0, 40), -1);
  EXPECT_EQ(screen.Background(5, 1), -1);  // the text after keeps its own colours
}

TEST(StreamDisplay, OnATerminalControlBytesShowAsTheirPcGlyphs) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios modes;
  tcgetattr(slave, &modes);
  cfmakeraw(&modes);
  tcsetattr(slave, TCSANOW, &modes);
  {
    platform::StreamDisplay display(slave, -1);
    platform::InstallDisplay(&display);
    for (char ch : std::string("\x01\x1b[2J\x1e")) platform::VideoWriteChar(ch);
    platform::TheDisplay().Flush();
    platform::InstallDisplay(nullptr);
  }
  char buffer[64];
  const ssize_t n = read(master, buffer, sizeof buffer);
  close(slave);
  close(master);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "☺←[2J\r\n");
}

// ---- The direct child ----

// Standard output of this process captured for one child run.
class CapturedStdout {
 public:
  CapturedStdout() : saved_(dup(STDOUT_FILENO)) {
    fflush(stdout);
    dup2(file.fd(), STDOUT_FILENO);
  }
  ~CapturedStdout() { Restore(); }
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  MemoryFile file;

 private:
  int saved_;
};

class DirectChildTest : public ::testing::Test {
 protected:
  DirectChildTest() : display_(out_.fd(), -1) { platform::InstallDisplay(&display_); }
  ~DirectChildTest() override { platform::InstallDisplay(nullptr); }

  Word Shell(const std::string& command, platform::TtySession* keys = nullptr) {
    platform::DirectChild child(keys, -1);
    return child.Run({"/bin/sh", "-c", command});
  }

  MemoryFile out_;
  platform::StreamDisplay display_;
};

TEST_F(DirectChildTest, StatusOfAChildThatRan) {
  IgnoringSigpipe ignoring;  // as in cymbrel: the child must not inherit that
  struct Case {
    std::string command;
    Word status;
  };
  const Case cases[] = {
      {"exit 0", 0x8000},
      {"exit 3", 0x8003},
      {"kill -INT $$", 0x8000 + 128 + SIGINT},  // the interrupt key works in the child
      {"kill -PIPE $$", 0x8000 + 128 + SIGPIPE},
  };
  for (const Case& c : cases) EXPECT_EQ(Shell(c.command), c.status) << c.command;
}

TEST_F(DirectChildTest, AProgramThatCannotStartReportsTheDosError) {
  TempDirectory dir;
  const std::string notExecutable = dir.File("plain", "");
  platform::DirectChild child(nullptr, -1);
  EXPECT_EQ(child.Run({dir.Path("missing")}), platform::kDosFileNotFound);
  EXPECT_EQ(child.Run({notExecutable}), platform::kDosAccessDenied);
}

int interruptsSeen = 0;
void CountInterrupt(int) {
  ++interruptsSeen;
}

TEST_F(DirectChildTest, TheProgramIgnoresTheInterruptWhileItWaitsAndGetsItsHandlerBack) {
  struct sigaction counting {};
  counting.sa_handler = CountInterrupt;
  sigemptyset(&counting.sa_mask);
  struct sigaction saved {};
  sigaction(SIGINT, &counting, &saved);
  interruptsSeen = 0;
  // The terminal sends the interrupt to the whole foreground group: the program gets one too.
  EXPECT_EQ(Shell("kill -INT $PPID; kill -QUIT $PPID; exit 5"), 0x8005);
  EXPECT_EQ(interruptsSeen, 0);
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &CountInterrupt);
  raise(SIGINT);
  EXPECT_EQ(interruptsSeen, 1);
  sigaction(SIGINT, &saved, nullptr);
}

TEST_F(DirectChildTest, WhatTheProgramWroteStandsBeforeWhatTheChildWrites) {
  CapturedStdout captured;
  {
    platform::StreamDisplay display(STDOUT_FILENO, -1);
    platform::InstallDisplay(&display);
    for (char ch : std::string("before ")) platform::VideoWriteChar(ch);
    Shell("printf after");
    platform::InstallDisplay(&display_);
  }
  captured.Restore();
  EXPECT_EQ(captured.file.Contents(), "before after");
}

TEST_F(DirectChildTest, TheChildGetsTheTerminalModesOfBeforeTheProgramAndRawModeComesBack) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string slaveName = ttyname(slave);
  TempDirectory dir;
  const std::string seen = dir.Path("stty");
  {
    platform::TtySession tty(slave);
    tty.EnterRaw();
    EXPECT_EQ(Shell("stty -a <" + slaveName + " >" + seen, &tty), 0x8000);
    EXPECT_TRUE(tty.raw());
    termios modes;
    tcgetattr(slave, &modes);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
  }
  close(slave);
  close(master);
  const std::string settings = ReadWholeFile(seen);
  EXPECT_NE(settings.find(" icanon"), std::string::npos) << settings;
  EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
}

}  // namespace
