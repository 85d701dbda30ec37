// cymbrel on a pseudo-terminal, read through a terminal emulator as a user would see it, and with
// its standard input or output redirected to files as a shell would start it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "screen/screen_menu_box.h"
#include "standalone/banner.h"
#include "standalone/video_mode_table.h"
#include "tests/support/process_wait.h"
#include "tests/support/pty_screen.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_directory.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Count;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReadWholeFile;
using testing_support::SmallDisk;
using testing_support::TempDirectory;
using testing_support::WaitForCount;
using testing_support::WriteFile;

constexpr std::string_view kQuestion = "Try again (y/n)? -->";
constexpr std::string_view kPrompt = "--->";
constexpr std::string_view kColorPrompt = "Enter the number (in decimal) for the color desired -->";
constexpr std::string_view kModePrompt = "  ---ENTER CHOICE OF BIOS VIDEO MODE -->";
constexpr std::string_view kBoxTitle = "Tobrin L. Harrowind's Screen Manipulator";

constexpr int kBlue = 4, kBrightWhite = 15;

PtyOptions Cymbrel(int rows = 25) {
  PtyOptions options;
  options.argv = {CYMBREL_BIN};
  options.rows = rows;
  options.env = {{"SHELL", "/bin/sh"}, {"COMSPEC", "/bin/false"}};
  return options;
}

// cymbrel started by a shell with a redirection, e.g. `> "$1"`; the shell execs it, so it still
// is the session's program.
PtyOptions CymbrelRedirected(const std::string& redirection, const std::string& file) {
  PtyOptions options = Cymbrel();
  options.argv = {"/bin/sh", "-c", "exec \"$0\" " + redirection + " \"$1\"", CYMBREL_BIN, file};
  return options;
}

// Pumps the terminal until the file holds the text `times` times.
bool WaitForFile(PtyScreen& term, const std::string& path, std::string_view text,
                 std::size_t times) {
  return term.WaitUntil([&] { return Count(ReadWholeFile(path), text) >= times; });
}

void ExpectWholeScreenBackground(const PtyScreen& term, int background) {
  for (int row = 0; row < term.Rows(); ++row) {
    for (int col = 0; col < term.Cols(); ++col) {
      ASSERT_EQ(term.Background(row, col), background) << "row " << row << " column " << col << "\n"
                                                       << term.Dump();
    }
  }
}

template <typename Table>
std::string Lines(const Table& table) {
  std::string text;
  for (std::string_view line : table) text.append(line).append("\r\n");
  return text;
}

std::string Pass(std::string_view command = "") {
  return "\r\n" + Lines(screen_menu::kScreenMenuBox) + std::string(kPrompt) + "\r\n" +
         std::string(command) + std::string(kQuestion) + "\r\n";
}

// What standard output receives for the keys b 3 Enter, y, c 31 Enter, y, B, n.
std::string ExpectedRedirectedOutput() {
  return Lines(cymbrel::kBannerBox) + "\r\n" +
         Pass(Lines(cymbrel::kVideoModeTable) + std::string(kModePrompt) + "3\r\n") +
         Pass("\r\n" + std::string(kColorPrompt) + "31\r\n") + Pass();
}

TEST(CymbrelOnTerminal, BannerOnceTwoEmptyLinesThenTheBoxAndThePromptWithoutEcho) {
  PtyScreen term(Cymbrel(40));
  ASSERT_TRUE(term.WaitForRowText(25, 0, std::string(kPrompt))) << term.Dump();
  const std::string blank(80, ' ');
  for (int i = 0; i < 10; ++i) {
    const std::string line(cymbrel::kBannerBox[i]);
    EXPECT_EQ(term.RowText(i), line + std::string(80 - line.size(), ' ')) << term.Dump();
  }
  EXPECT_EQ(term.RowText(10), blank);
  EXPECT_EQ(term.RowText(11), blank);
  for (int i = 0; i < 13; ++i) {
    const std::string line(screen_menu::kScreenMenuBox[i]);
    EXPECT_EQ(term.RowText(12 + i), line + std::string(80 - line.size(), ' ')) << term.Dump();
  }
  EXPECT_EQ(term.CursorRow(), 25);
  EXPECT_EQ(term.CursorCol(), 4);

  // The key is not shown; the question stands on the next line.
  term.Type("x");
  ASSERT_TRUE(term.WaitForRowText(26, 0, std::string(kQuestion))) << term.Dump();
  EXPECT_EQ(term.RowText(25), std::string(kPrompt) + std::string(76, ' '));
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.RowText(26), std::string(kQuestion) + std::string(60, ' '));
  EXPECT_EQ(term.CursorRow(), 27);
  EXPECT_EQ(term.CursorCol(), 0);
}

TEST(CymbrelOnTerminal, OnlyLowerCaseNEndsAndTheBannerIsNotShownAgain) {
  struct Case {
    std::string keys;  // menu key and answer, in turns
    int exitCode;
    std::size_t boxes;
  };
  const Case cases[] = {
      {"xn", 0, 1},    {"xyxn", 0, 2}, {"xNBn", 0, 2},  // N repeats; B runs nothing
      {"\x03", 6, 1},                                   // Ctrl-C at the menu
      {"x\x03", 6, 1},                                  // Ctrl-C at the question
  };
  for (const Case& c : cases) {
    PtyScreen term(Cymbrel());
    ASSERT_TRUE(WaitForCount(term, kPrompt, 1)) << term.Dump();
    std::size_t questions = 0, prompts = 1;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const char key = c.keys[i];
      term.Type(std::string(1, key));
      if (key == '\x03' || (i % 2 == 1 && key == 'n')) break;
      if (i % 2 == 0) {
        ASSERT_TRUE(WaitForCount(term, kQuestion, ++questions)) << c.keys << term.Dump();
      } else {
        ASSERT_TRUE(WaitForCount(term, kPrompt, ++prompts)) << c.keys << term.Dump();
      }
    }
    EXPECT_EQ(term.WaitExit(), c.exitCode) << c.keys;
    EXPECT_EQ(Count(term.RawOutput(), "COMPUTER SOFTWARE PRODUCTS"), 1u) << c.keys;
    EXPECT_EQ(Count(term.RawOutput(), kBoxTitle), c.boxes) << c.keys;
  }
}

TEST(CymbrelOnTerminal, Colour31TurnsTheWholeTerminalBrightWhiteOnBlueAtOnce) {
  PtyScreen term(Cymbrel());
  ASSERT_TRUE(WaitForCount(term, kPrompt, 1)) << term.Dump();
  term.Type("c");
  ASSERT_TRUE(WaitForCount(term, kColorPrompt, 1)) << term.Dump();
  term.Type("31");
  ASSERT_TRUE(term.WaitForText(std::string(kColorPrompt) + "31")) << term.Dump();  // echoed
  term.Type("\r");
  ASSERT_TRUE(term.WaitForRowText(1, 0, std::string(kQuestion))) << term.Dump();
  ASSERT_TRUE(term.Settle());
  EXPECT_EQ(term.RowText(0), std::string(80, ' '));
  ExpectWholeScreenBackground(term, kBlue);
  for (int col = 0; col < static_cast<int>(kQuestion.size()); ++col) {
    EXPECT_EQ(term.Foreground(1, col), kBrightWhite) << "column " << col;
  }
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
  // Nothing is put back at the end: the colours stay for whatever comes next.
  const std::string& raw = term.RawOutput();
  EXPECT_EQ(raw.find('\x1b', raw.rfind(kQuestion)), std::string::npos);
  ExpectWholeScreenBackground(term, kBlue);
}

// COLORTERM truecolor or 24bit: the colour 110 (yellow on brown, 6EH) in the PC's own RGB values,
// brown as brown; any other value keeps the 16 ANSI colours, brown as the terminal's yellow.
TEST(CymbrelOnTerminal, TheColourIsSentInTheTerminalsOwnColourMode) {
  constexpr int kRgb = -2, kAnsiBrightYellow = 11, kAnsiYellow = 3;
  struct Case {
    const char* colorterm;
    std::string sgr;
    int foreground, background;  // palette index, or kRgb
    int foregroundRgb, backgroundRgb;
  };
  const std::string trueColour = "\x1b[0;38;2;255;255;85;48;2;170;85;0m";
  const std::string ansi = "\x1b[0;93;43m";
  const Case cases[] = {
      {"truecolor", trueColour, kRgb, kRgb, 0xFFFF55, 0xAA5500},
      {"24bit", trueColour, kRgb, kRgb, 0xFFFF55, 0xAA5500},
      {"", ansi, kAnsiBrightYellow, kAnsiYellow, -1, -1},
      {"256", ansi, kAnsiBrightYellow, kAnsiYellow, -1, -1},
      {"TRUECOLOR", ansi, kAnsiBrightYellow, kAnsiYellow, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("COLORTERM=") + c.colorterm);
    PtyOptions options = Cymbrel();
    options.env.emplace_back("COLORTERM", c.colorterm);
    PtyScreen term(options);
    ASSERT_TRUE(WaitForCount(term, kPrompt, 1)) << term.Dump();
    term.Type("c");
    ASSERT_TRUE(WaitForCount(term, kColorPrompt, 1)) << term.Dump();
    term.Type("110\r");
    ASSERT_TRUE(term.WaitForRowText(1, 0, std::string(kQuestion))) << term.Dump();
    ASSERT_TRUE(term.Settle());
    EXPECT_EQ(Count(term.RawOutput(), c.sgr), 1u);
    for (const auto& [row, col] : {std::pair{1, 0}, {1, 19}, {0, 0}, {24, 79}}) {
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(col));
      if (row == 1) {
        EXPECT_EQ(term.Foreground(row, col), c.foreground);
        EXPECT_EQ(term.ForegroundRgb(row, col), c.foregroundRgb);
      }
      EXPECT_EQ(term.Background(row, col), c.background);
      EXPECT_EQ(term.BackgroundRgb(row, col), c.backgroundRgb);
    }
    term.Type("n");
    EXPECT_EQ(term.WaitExit(), 0);
  }
}

TEST(CymbrelOnTerminal, Mode3LeavesABlankScreenWithTheQuestionAtTheTopLeft) {
  PtyScreen term(Cymbrel());
  ASSERT_TRUE(WaitForCount(term, kPrompt, 1)) << term.Dump();
  term.Type("b");
  ASSERT_TRUE(term.WaitForRowText(24, 0, std::string(kModePrompt))) << term.Dump();
  term.Type("3\r");
  ASSERT_TRUE(term.WaitForRowText(0, 0, std::string(kQuestion))) << term.Dump();
  ASSERT_TRUE(term.Settle());
  EXPECT_EQ(term.RowText(0), std::string(kQuestion) + std::string(60, ' '));
  for (int row = 1; row < 25; ++row) EXPECT_EQ(term.RowText(row), std::string(80, ' ')) << row;
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(CymbrelOnTerminal, DosShellRunsTheHostShellOnTheTerminalAndComesBack) {
  PtyOptions options = Cymbrel();
  options.env.push_back({"PS1", "host-shell> "});
  options.unsetEnv = {"ENV"};
  PtyScreen term(options);
  ASSERT_TRUE(WaitForCount(term, kPrompt, 1)) << term.Dump();
  term.Type("d");
  ASSERT_TRUE(WaitForCount(term, "host-shell> ", 1)) << term.Dump();
  // The terminal is back in its own modes: the line is echoed and Enter ends it.
  term.Type("echo from-the-shell\r");
  ASSERT_TRUE(WaitForCount(term, "\nfrom-the-shell", 1)) << term.Dump();
  ASSERT_TRUE(WaitForCount(term, "host-shell> ", 2)) << term.Dump();
  // The interrupt key is the shell's: it only gives a fresh prompt.
  term.Type("\x03");
  ASSERT_TRUE(WaitForCount(term, "host-shell> ", 3)) << term.Dump();
  term.Type("exit\r");
  ASSERT_TRUE(WaitForCount(term, kQuestion, 1)) << term.Dump();
  // Raw mode again: a single key is read at once, without echo.
  term.Type("y");
  ASSERT_TRUE(WaitForCount(term, kPrompt, 2)) << term.Dump();
  term.Type("x");
  ASSERT_TRUE(WaitForCount(term, kQuestion, 2)) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

// The last SGR sequence (colours) the program sent before `at`, or "" when none.
std::string LastSgrBefore(const std::string& raw, std::size_t at) {
  for (std::size_t start = raw.rfind("\x1b[", at); start != std::string::npos;
       start = start == 0 ? std::string::npos : raw.rfind("\x1b[", start - 1)) {
    std::size_t end = start + 2;
    while (end < raw.size() && raw[end] >= 0x30 && raw[end] <= 0x3F) ++end;
    if (end < at && raw[end] == 'm') return raw.substr(start, end + 1 - start);
  }
  return "";
}

// The shell's terminal is reset after it; the colours chosen with c come back for the text that
// follows, in the terminal's colour mode. Without a colour chosen the terminal keeps its own.
TEST(CymbrelOnTerminal, TheChosenColoursStayForTheTextAfterTheShell) {
  constexpr int kRgb = -2, kDefault = -1;
  struct Case {
    const char* colorterm;
    const char* colour;  // typed after c, or null: no colour chosen
    std::string sgr;
    int foreground, background;  // palette index, kRgb or kDefault
    int backgroundRgb;
  };
  const Case cases[] = {
      {"", "31", "\x1b[0;97;44m", kBrightWhite, kBlue, -1},
      {"truecolor", "31", "\x1b[0;38;2;255;255;255;48;2;0;0;170m", kRgb, kRgb, 0x0000AA},
      {"", nullptr, "\x1b[0m", kDefault, kDefault, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("COLORTERM=") + c.colorterm + " colour " +
                 (c.colour != nullptr ? c.colour : "none"));
    PtyOptions options = Cymbrel();
    options.env.push_back({"PS1", "host-shell> "});
    options.env.emplace_back("COLORTERM", c.colorterm);
    options.unsetEnv = {"ENV"};
    PtyScreen term(options);
    std::size_t questions = 0;
    ASSERT_TRUE(WaitForCount(term, kPrompt, 1)) << term.Dump();
    if (c.colour != nullptr) {
      term.Type("c");
      ASSERT_TRUE(WaitForCount(term, kColorPrompt, 1)) << term.Dump();
      term.Type(std::string(c.colour) + "\r");
      ASSERT_TRUE(WaitForCount(term, kQuestion, ++questions)) << term.Dump();
      term.Type("y");
      ASSERT_TRUE(WaitForCount(term, kPrompt, 2)) << term.Dump();
    }
    term.Type("d");
    ASSERT_TRUE(WaitForCount(term, "host-shell> ", 1)) << term.Dump();
    term.Type("exit\r");
    ASSERT_TRUE(WaitForCount(term, kQuestion, ++questions)) << term.Dump();
    ASSERT_TRUE(term.Settle());
    const std::string& raw = term.RawOutput();
    EXPECT_EQ(LastSgrBefore(raw, raw.rfind(kQuestion)), c.sgr);
    const int row = term.CursorRow();
    ASSERT_EQ(term.Text(row, 0, static_cast<int>(kQuestion.size())), kQuestion) << term.Dump();
    for (int col = 0; col < static_cast<int>(kQuestion.size()); ++col) {
      ASSERT_EQ(term.Foreground(row, col), c.foreground) << "column " << col;
      ASSERT_EQ(term.Background(row, col), c.background) << "column " << col;
      ASSERT_EQ(term.BackgroundRgb(row, col), c.backgroundRgb) << "column " << col;
    }
    term.Type("n");
    EXPECT_EQ(term.WaitExit(), 0);
  }
}

TEST(CymbrelOnTerminal, AShellKilledWhileItHeldTheTerminalStillGivesItBack) {
  PtyOptions options = Cymbrel();
  options.env.push_back({"PS1", "host-shell> "});
  options.unsetEnv = {"ENV"};
  PtyScreen term(options);
  ASSERT_TRUE(WaitForCount(term, kPrompt, 1)) << term.Dump();
  term.Type("d");
  ASSERT_TRUE(WaitForCount(term, "host-shell> ", 1)) << term.Dump();
  // An interactive shell takes the terminal's foreground for its own process group; killed, it
  // cannot hand it back.
  term.Type("kill -9 $$\r");
  ASSERT_TRUE(WaitForCount(term, kQuestion, 1)) << term.Dump();
  term.Type("y");
  ASSERT_TRUE(WaitForCount(term, kPrompt, 2)) << term.Dump();
  term.Type("xn");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(CymbrelRedirected, StandardOutputToAFileHoldsEveryTextByteForByteWhileTheTerminalIsCleared) {
  TempDirectory dir;
  const std::string out = dir.Path("out.txt");
  PtyScreen term(CymbrelRedirected(">", out));
  ASSERT_TRUE(WaitForFile(term, out, kPrompt, 1)) << ReadWholeFile(out);
  term.Type("b");
  ASSERT_TRUE(WaitForFile(term, out, kModePrompt, 1)) << ReadWholeFile(out);
  term.Type("3\r");
  ASSERT_TRUE(WaitForFile(term, out, kQuestion, 1)) << ReadWholeFile(out);
  term.Type("y");
  ASSERT_TRUE(WaitForFile(term, out, kPrompt, 2)) << ReadWholeFile(out);
  term.Type("c");
  ASSERT_TRUE(WaitForFile(term, out, kColorPrompt, 1)) << ReadWholeFile(out);
  term.Type("31\r");
  ASSERT_TRUE(WaitForFile(term, out, kQuestion, 2)) << ReadWholeFile(out);
  // The clear acted on the terminal itself, where the user looks.
  ASSERT_TRUE(term.Settle());
  ExpectWholeScreenBackground(term, kBlue);
  term.Type("y");
  ASSERT_TRUE(WaitForFile(term, out, kPrompt, 3)) << ReadWholeFile(out);
  term.Type("B");
  ASSERT_TRUE(WaitForFile(term, out, kQuestion, 3)) << ReadWholeFile(out);
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(ReadWholeFile(out), ExpectedRedirectedOutput());
}

TEST(CymbrelRedirected, KeysFromAFileDriveItToTheEnd) {
  struct Case {
    std::string keys;
    int exitCode;
  };
  const Case cases[] = {
      {"xyb3\nNc31\nyxn", 0},
      {"xydecho from-the-shell\n", 6},  // d: the shell reads the rest, then the keys run out
      {"xy", 6},                        // the keys run out before the answer n
      {"", 6},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string keys = dir.Path("keys");
    WriteFile(keys, c.keys);
    PtyScreen term(CymbrelRedirected("<", keys));
    EXPECT_EQ(term.WaitExit(), c.exitCode) << c.keys << term.Dump();
    if (c.exitCode == 0) {
      EXPECT_EQ(Count(term.RawOutput(), kBoxTitle), 4u);
      EXPECT_EQ(Count(term.RawOutput(), kQuestion), 4u);
    }
    if (c.keys.find('d') != std::string::npos) {
      EXPECT_NE(term.RawOutput().find("from-the-shell"), std::string::npos) << term.Dump();
    }
  }
}

// Keys that cannot be read did not run out: the failed read is named on standard error and the
// program ends with 1, the terminal given back, instead of the 6 of keys that have ended.
TEST(CymbrelRedirected, KeysThatCannotBeReadEndWithTheErrorNamed) {
  struct Case {
    const char* name;
    std::string redirection;  // the shell's redirection of standard input; "$1" is a directory
    std::string message;
  };
  const Case cases[] = {
      {"a directory", "< \"$1\"", "Is a directory"},
      {"opened for writing only", "0> \"$1/keys\"", "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    PtyOptions options = Cymbrel();
    options.argv = {"/bin/sh",   "-c",       "exec \"$0\" " + c.redirection + " 2> \"$2\"",
                    CYMBREL_BIN, dir.path(), dir / "err"};
    PtyScreen term(options);
    EXPECT_EQ(term.WaitExit(), 1) << term.Dump();
    EXPECT_TRUE(term.LineEditingOn());
    EXPECT_EQ(ReadWholeFile(dir / "err"), "cymbrel: standard input: " + c.message + "\n");
  }
}

TEST(CymbrelRedirected, BothRedirectedTheOutputFileIsTheSame) {
  TempDirectory dir;
  const std::string keys = dir.Path("keys");
  const std::string out = dir.Path("out.txt");
  WriteFile(keys, "b3\nyc31\nyBn");
  PtyOptions options = Cymbrel();
  options.argv = {"/bin/sh", "-c", "exec \"$0\" < \"$1\" > \"$2\"", CYMBREL_BIN, keys, out};
  PtyScreen term(options);
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(ReadWholeFile(out), ExpectedRedirectedOutput());
}

// Standard output that takes no more bytes ends the program at once with a line on standard error
// naming the error and the terminal given back, instead of a success nobody could see.
TEST(CymbrelRedirected, AFailedWriteToStandardOutputEndsWithTheErrorNamed) {
  struct Case {
    const char* name;
    // The shell's redirection of standard output; "$2" is the file out.txt on the disk.
    std::string redirection;
    std::string limit;  // a file-size limit in bytes for the program, or none
    bool fullDisk;
    std::string message;
    std::size_t written;  // the bytes out.txt holds then
  };
  const Case cases[] = {
      {"/dev/full", "> /dev/full", "", false, "No space left on device", 0},
      {"a full disk", "> \"$2\"", "", true, "No space left on device", 0},
      {"a file-size limit", "> \"$2\"", "1000", false, "File too large", 1000},
      {"standard output closed", ">&-", "", false, "Bad file descriptor", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    TempDirectory diskDir;
    std::optional<SmallDisk> disk;
    if (c.fullDisk) {
      disk.emplace(diskDir.path(), 64 * 1024);
      if (!disk->mounted()) {
        std::cout << "skipped: no small disk to fill: " << disk->whyNot() << "\n";
        continue;
      }
      ASSERT_TRUE(disk->Fill(diskDir / "filler"));
    }
    const std::string out = (c.fullDisk ? diskDir : dir) / "out.txt";
    const std::string limit = c.limit.empty() ? "" : "prlimit --fsize=" + c.limit + " -- ";
    PtyOptions options = Cymbrel();
    options.argv = {
        "/bin/sh",   "-c",        "exec " + limit + "\"$0\" " + c.redirection + " 2> \"$1\"",
        CYMBREL_BIN, dir / "err", out};
    PtyScreen term(options);
    EXPECT_EQ(term.WaitExit(), 1) << term.Dump();
    EXPECT_TRUE(term.LineEditingOn());
    EXPECT_EQ(ReadWholeFile(dir / "err"), "cymbrel: standard output: " + c.message + "\n");
    const std::string written = ReadWholeFile(out);
    EXPECT_EQ(written.size(), c.written);
    EXPECT_EQ(written, ExpectedRedirectedOutput().substr(0, written.size()));
  }
}

TEST(CymbrelRedirected, StandardOutputToAPipeNobodyReadsEndsWithSixAndTheErrorNamed) {
  TempDirectory dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PtyOptions options = Cymbrel();
  options.argv = {"/bin/sh",   "-c", "exec \"$0\" > \"$1\" 2> \"$2\"",
                  CYMBREL_BIN, fifo, dir / "err"};
  PtyScreen term(options);
  std::string shown;
  ASSERT_TRUE(term.WaitUntil([&] {
    char block[4096];
    const ssize_t got = read(reader, block, sizeof block);
    if (got > 0) shown.append(block, static_cast<std::size_t>(got));
    return shown.find(kPrompt) != std::string::npos;
  }));
  close(reader);  // the reader goes away while the program waits for a key
  term.Type("x");
  EXPECT_EQ(term.WaitExit(), 6) << term.Dump();
  EXPECT_TRUE(term.LineEditingOn());
  EXPECT_EQ(ReadWholeFile(dir / "err"), "cymbrel: standard output: Broken pipe\n");
}

// A reader that holds standard output open and does not read: the keys still reach the program
// while it waits to write, so Ctrl-C ends it as at a key wait and keys typed meanwhile are kept for
// its next key read; an ending signal ends it as anywhere else.
TEST(CymbrelRedirected, StandardOutputThatTakesNoBytesLeavesTheKeyboardWorking) {
  struct Case {
    const char* name;
    std::string keys;  // typed while the program waits to write
    int signal;        // sent then instead, or 0
    bool drain;        // the reader then reads everything
    int code;
  };
  const Case cases[] = {
      {"Ctrl-C", "\x03", 0, false, 6},
      {"keys and then Ctrl-C", "x\x03", 0, false, 6},
      {"keys kept for the next key read", "xn", 0, true, 0},
      {"SIGTERM", "", SIGTERM, false, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    dir.File("out", "");
    // The test is the reader: it holds the FIFO open and has filled it before the program starts.
    const int fifo = testing_support::ReplaceByHeldFifo(dir / "out");
    ASSERT_GE(fifo, 0);
    const std::string filler(4096, 'F');
    std::size_t filled = 0;
    for (ssize_t n; (n = write(fifo, filler.data(), filler.size())) > 0;) {
      filled += static_cast<std::size_t>(n);
    }
    PtyOptions options = Cymbrel();
    options.argv = {"/bin/sh", "-c", "exec \"$0\" > \"$1\"", CYMBREL_BIN, dir / "out"};
    PtyScreen term(options);
    // In raw mode, where Ctrl-C is a key, and waiting to write its banner.
    ASSERT_TRUE(term.WaitUntil([&] { return !term.LineEditingOn(); })) << term.Dump();
    term.Settle(300ms, 1s);
    ASSERT_FALSE(term.Exited()) << term.Dump();
    term.Type(c.keys);
    if (c.signal != 0) {
      ASSERT_EQ(kill(term.Pid(), c.signal), 0);
    }
    std::string read;
    if (c.drain) {
      // The keys are taken while the program still waits, before the reader reads.
      term.Settle(300ms, 1s);
      term.WaitUntil([&] {
        char block[4096];
        for (ssize_t n; (n = ::read(fifo, block, sizeof block)) > 0;) {
          read.append(block, static_cast<std::size_t>(n));
        }
        return term.Exited();
      });
    }
    EXPECT_EQ(term.WaitExit(5s), c.code) << term.Dump();
    EXPECT_TRUE(term.LineEditingOn());
    EXPECT_TRUE(term.CursorVisible());
    if (c.drain) {
      ASSERT_GE(read.size(), filled);
      EXPECT_EQ(read.substr(filled), Lines(cymbrel::kBannerBox) + "\r\n" + Pass());
    }
    close(fifo);
  }
}

}  // namespace
