// Brings a terminal from the screen it shows to the screen wanted, with as few bytes as possible.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/pc.h"

namespace platform {

// How the terminal is given the PC's 16 colours.
enum class ColourMode {
  kAnsi16,      // as its 16 ANSI colours, so the look depends on the terminal's palette
  kTrueColour,  // as the PC's own RGB values in 24-bit colour: brown is brown
};

// kTrueColour when COLORTERM (its value, or null when unset) says the terminal takes 24-bit
// colour: "truecolor" or "24bit". Anything else keeps the 16 ANSI colours.
ColourMode ColourModeFor(const char* colorterm);

// The PC's own text-mode colour 0-15 as 0xRRGGBB: the CGA/EGA/VGA values, brown AA5500.
std::uint32_t PcColourRgb(int colour);

// The SGR parameters (without ESC [ and m) that show a PC attribute: foreground bits 0-3,
// background bits 4-6, bit 7 as a bright background (background colours 8-15). In the 16 ANSI
// colours the bright ones are 90-97 and 100-107; in true colour each is 38;2;R;G;B or 48;2;R;G;B.
// They start with a reset (0;), so they hold whatever the terminal showed before.
std::string SgrForAttribute(Byte attr, ColourMode mode = ColourMode::kAnsi16);

class TerminalRenderer {
 public:
  explicit TerminalRenderer(ColourMode mode = ColourMode::kAnsi16) : mode_(mode) {}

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
