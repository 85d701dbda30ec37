// The stream display: text on standard output, the screen operations on the terminal.
#include "platform/video/stream_display.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/console/keyboard.h"
#include "platform/core/system.h"
#include "platform/video/display.h"
#include "standalone/cymbrel.h"
#include "tests/support/memory_file.h"
#include "tests/support/terminal_emulator.h"

namespace {

using testing_support::IgnoringSigpipe;
using testing_support::MemoryFile;
using testing_support::TerminalEmulator;

// The ANSI palette index of the PC's blue.
constexpr int kBlue = 4;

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
  const TerminalEmulator screen(out.Contents());
  EXPECT_EQ(screen.RowText(0), std::string(80, ' ')) << screen.Dump();
  EXPECT_EQ(screen.RowText(1).substr(0, 2), "D ") << screen.Dump();
  EXPECT_EQ(screen.RowText(2).substr(0, 2), "E ") << screen.Dump();
  EXPECT_EQ(screen.RowText(3).substr(0, 2), "> ") << screen.Dump();
  EXPECT_EQ(screen.RowText(5).substr(0, 2), " x") << screen.Dump();
  EXPECT_EQ(screen.Background(24, 0), kBlue);
  EXPECT_EQ(screen.Background(0, 39), kBlue);
  EXPECT_EQ(screen.Background(0, 40), -1);
  EXPECT_EQ(screen.Background(5, 1), -1);  // the text after keeps its own colours
}

// The screen operations set the terminal's colours in the given mode: the 16 ANSI colours, or the
// PC's own RGB values (yellow FFFF55 on brown AA5500 for 6EH). The text itself carries none.
TEST(StreamDisplay, TheScreenOperationsSendTheColoursInTheTerminalsMode) {
  using platform::ColourMode;
  struct Case {
    const char* what;
    ColourMode mode;
    std::string expected;
  };
  // Clearing in 6EH, scrolling the whole screen in 1FH (the cursor saved and restored around it:
  // ESC 7, ESC 8), then mode 3 in 07H.
  const std::string clear = "\x1b[2J\x1b[H";
  const std::string scroll = "\x1b[1;25r\x1b[1S\x1b[r\0338";
  const Case cases[] = {
      {"16 ANSI colours", ColourMode::kAnsi16,
       "\x1b[0;93;43m" + clear + "\0337\x1b[0;97;44m" + scroll + "\x1b[0;37;40m" + clear},
      {"true colour", ColourMode::kTrueColour,
       "\x1b[0;38;2;255;255;85;48;2;170;85;0m" + clear +
           "\0337\x1b[0;38;2;255;255;255;48;2;0;0;170m" + scroll +
           "\x1b[0;38;2;170;170;170;48;2;0;0;0m" + clear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFile text;
    MemoryFile screen;
    {
      platform::StreamDisplay display(text.fd(), screen.fd(), c.mode);
      platform::InstallDisplay(&display);
      platform::TextAttribute = 0x6E;
      platform::VideoWriteChar('a');
      platform::TheDisplay().ClearArea();
      platform::ScrollRegionUp(1, 0, 0, 24, 79, 0x1F);
      platform::SetVideoMode(3);
      platform::VideoWriteChar('b');
      platform::TheDisplay().Flush();
      platform::InstallDisplay(nullptr);
      platform::TextAttribute = platform::kNormalAttribute;
    }
    EXPECT_EQ(screen.Contents(), c.expected);
    EXPECT_EQ(text.Contents(), "ab");
  }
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

}  // namespace
