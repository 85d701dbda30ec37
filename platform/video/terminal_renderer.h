// Brings a terminal from the screen it shows to the screen wanted, with as few bytes as possible.
#pragma once

#include <string>

#include "platform/core/pc.h"

namespace platform {

// The SGR parameters (without ESC [ and m) that show a PC attribute in the 16 colours: foreground
// bits 0-3 (bright as 90-97), background bits 4-6, bit 7 as a bright background (100-107).
// They start with a reset (0;), so they hold whatever the terminal showed before.
std::string SgrForAttribute(Byte attr);

class TerminalRenderer {
 public:
  // The bytes that turn the terminal's screen (top-left 80x25 cells) from what was rendered last
  // into `wanted`, leaving the terminal's cursor at (cursorRow, cursorCol). Only changed cells are
  // written; the first call, and the first after Invalidate(), repaints every cell. A cursor
  // outside the screen is hidden, as the PC shows none there.
  std::string Render(const ScreenCells& wanted, int cursorRow, int cursorCol);

  // Forget what the terminal shows (after a resize, SIGCONT, or a child program wrote to it).
  void Invalidate() { valid_ = false; }

 private:
  static constexpr int kUnknown = -1;

  void MoveTo(std::string& out, const ScreenCells& wanted, int row, int col);
  void SetAttribute(std::string& out, Byte attr);
  void Put(std::string& out, Cell cell, int col);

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
