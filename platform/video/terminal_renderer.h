// Brings a terminal from the screen it shows to the screen wanted, with as few bytes as possible.
#pragma once

#include <string>

#include "platform/core/pc.h"
#include "platform/video/ansi.h"

namespace platform {

class TerminalRenderer {
 public:
  explicit TerminalRenderer(ColourMode mode = ColourMode::kAnsi16) : mode_(mode) {}

  // The bytes that turn the terminal's screen (top-left 80x25 cells) from what was rendered last
  // into `wanted`, leaving the terminal's cursor at (cursorRow, cursorCol). Only changed cells are
  // written; the first call, and the first after Invalidate(), repaints every cell. A cursor
  // outside the screen is hidden, as the PC shows none there.
  std::string Render(const ScreenCells& wanted, int cursorRow, int cursorCol);

  // Forget what the terminal shows: after a resize or a continue, and after something other than
  // the screen (the size message) was written to it.
  void Invalidate() { valid_ = false; }

 private:
  static constexpr int kUnknown = -1;

  void MoveTo(std::string& out, const ScreenCells& wanted, int row, int col);
  void SetAttribute(std::string& out, Byte attr);
  void Put(std::string& out, Cell cell, int col);

  ColourMode mode_;
  ScreenCells shown_{};
  bool valid_ = false;
  // The terminal's state while bytes are emitted, so that nothing it already has is sent again.
  int row_ = kUnknown;
  int col_ = kUnknown;
  int sgrAttr_ = kUnknown;
  // Where the last render left the visible cursor; kUnknown when it was hidden.
  int cursorRow_ = kUnknown;
  int cursorCol_ = kUnknown;
};

}  // namespace platform
