// A note over part of the PC screen's bottom row, where the main window's frame runs: something
// for the user to read while the program is busy or asks, that leaves no trace when it goes.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/pc.h"

namespace platform {

class BottomRowNote {
 public:
  static constexpr Byte kAttribute = 0x70;  // black on light grey, as the PC's status lines

  // The note may cover `width` cells from `column` on.
  BottomRowNote(int column, int width) : column_(column), width_(width) {}
  ~BottomRowNote() { Remove(); }
  BottomRowNote(const BottomRowNote&) = delete;
  BottomRowNote& operator=(const BottomRowNote&) = delete;

  // Shows the text (code page 437) from the note's first column, cut to its width; the cells
  // behind the text's end show what they covered. Not drawn yet: the next flush of the screen
  // shows it. A program without a screen (a stream) shows nothing.
  void Show(std::string_view text);
  // Puts back what the note covered, and shows the screen so; nothing when it was never shown.
  void Remove();

 private:
  int column_;
  int width_;
  std::vector<Cell> covered_;  // empty while the note is not shown
};

}  // namespace platform
