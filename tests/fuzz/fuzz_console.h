// The keyboard and screen of one fuzz input: the input's bytes are what the terminal sends, the
// screen is the emulated PC screen, and every line end is recorded with the line as it stood.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/video/pc_screen.h"

namespace fuzzing {

class LineRecordingScreen : public platform::PcScreen {
 public:
  struct EndedLine {
    std::string text;  // the row of the current area from its first column up to the cursor
    std::string rest;  // the row of the area from the cursor to its last column
  };

  void WriteChar(platform::Byte ch) override;

  // The characters of `length` cells of a row from `column`.
  std::string Text(int row, int column, int length) const;

  std::vector<EndedLine> endedLines;
};

// The keyboard typing the bytes, and the screen, installed while it lives, with nothing
// redirected and the attribute 07H; a fresh one for every input, so that nothing a previous input
// left in the keyboard carries over.
class FuzzConsole {
 public:
  FuzzConsole(std::string_view keyBytes, platform::PcScreen& screen);
  ~FuzzConsole();
  FuzzConsole(const FuzzConsole&) = delete;
  FuzzConsole& operator=(const FuzzConsole&) = delete;

  // Runs the reading until it returns (true) or the keys run out or Ctrl-C ends the program
  // (false); Ctrl-C must end it with the exit code 6.
  static bool ReadUntilKeysEnd(const std::function<void()>& read);

  bool keysLeft() const { return !keys_.exhausted(); }

 private:
  platform::ScriptedByteSource keys_;
  platform::Keyboard keyboard_{&keys_, true};
};

}  // namespace fuzzing
