#include "platform/video/terminal_renderer.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/core/cp437.h"

namespace platform {
namespace {

// The PC numbers its colours blue = 1, green = 2, red = 4; ANSI numbers them red = 1, green = 2,
// blue = 4. Indexed by the PC colour, giving the ANSI one.
constexpr std::array<int, 8> kAnsiColour = {
    0,  // black
    4,  // blue
    2,  // green
    6,  // cyan
    1,  // red
    5,  // magenta
    3,  // brown, shown as yellow
    7,  // light grey, shown as white
};

// The PC's 16 text-mode colours as the video adapters show them.
constexpr std::array<std::uint32_t, 16> kPcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

int ForegroundColour(int attr) {
  return attr & 0x0F;
}
int BackgroundColour(int attr) {
  return (attr >> 4) & 0x0F;  // bit 7 brightens it
}

// `ansiBase` is 30 for a foreground, 40 for a background; bright ones are 60 further on.
std::string ColourParameters(int colour, int ansiBase, ColourMode mode) {
  if (mode == ColourMode::kAnsi16) {
    return std::to_string(((colour & 0x08) ? ansiBase + 60 : ansiBase) + kAnsiColour[colour & 7]);
  }
  const std::uint32_t rgb = kPcRgb[colour];
  return std::to_string(ansiBase + 8) + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
}
std::string ForegroundParameters(int attr, ColourMode mode) {
  return ColourParameters(ForegroundColour(attr), 30, mode);
}
std::string BackgroundParameters(int attr, ColourMode mode) {
  return ColourParameters(BackgroundColour(attr), 40, mode);
}

// A CSI sequence with one parameter, left out when it is the default 1.
std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

std::string CursorPosition(int row, int col) {
  if (col == 0) return row == 0 ? "\x1b[H" : "\x1b[" + std::to_string(row + 1) + "H";
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// The shortest sequence that takes the cursor from (fromRow, fromCol), if known, to (row, col).
// Only escape sequences: CR and BS are bytes below 20H, which never reach the terminal.
std::string CursorMove(int fromRow, int fromCol, int row, int col) {
  std::string best = CursorPosition(row, col);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (fromRow == row && fromCol >= 0) {
    consider(col > fromCol ? Csi(col - fromCol, 'C') : Csi(fromCol - col, 'D'));
    consider(Csi(col + 1, 'G'));
  } else if (fromCol == col && fromRow >= 0) {
    consider(row > fromRow ? Csi(row - fromRow, 'B') : Csi(fromRow - row, 'A'));
    consider(Csi(row + 1, 'd'));
  }
  return best;
}

bool OnScreen(int row, int col) {
  return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
}

}  // namespace

ColourMode ColourModeFor(const char* colorterm) {
  if (colorterm == nullptr) return ColourMode::kAnsi16;
  const std::string_view value = colorterm;
  return value == "truecolor" || value == "24bit" ? ColourMode::kTrueColour : ColourMode::kAnsi16;
}

std::uint32_t PcColourRgb(int colour) {
  return kPcRgb[static_cast<std::size_t>(colour) & 0x0F];
}

std::string SgrForAttribute(Byte attr, ColourMode mode) {
  return "0;" + ForegroundParameters(attr, mode) + ";" + BackgroundParameters(attr, mode);
}

std::string TerminalRenderer::Render(const ScreenCells& wanted, int cursorRow, int cursorCol) {
  if (!OnScreen(cursorRow, cursorCol)) cursorRow = cursorCol = kUnknown;
  const bool full = !valid_;
  std::string out;
  if (full) {
    // Without autowrap the bottom-right cell can be written without scrolling the terminal.
    out = "\x1b[?25l\x1b[?7l";
    row_ = col_ = sgrAttr_ = kUnknown;
  } else if (wanted == shown_ && cursorRow == cursorRow_ && cursorCol == cursorCol_) {
    return out;
  }
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const Cell cell = wanted[row][col];
      if (!full && cell == shown_[row][col]) continue;
      MoveTo(out, wanted, row, col);
      SetAttribute(out, cell.attr);
      Put(out, cell, col);
    }
  }
  shown_ = wanted;
  valid_ = true;
  cursorRow_ = cursorRow;
  cursorCol_ = cursorCol;
  if (cursorRow == kUnknown) {
    out += "\x1b[?25l";
    return out;
  }
  if (row_ != cursorRow || col_ != cursorCol) out += CursorMove(row_, col_, cursorRow, cursorCol);
  row_ = cursorRow;
  col_ = cursorCol;
  out += "\x1b[?25h";
  return out;
}

void TerminalRenderer::MoveTo(std::string& out, const ScreenCells& wanted, int row, int col) {
  if (row == row_ && col == col_) return;
  const std::string move = CursorMove(row_, col_, row, col);
  // A short gap of cells already shown in the current colours costs less written again than
  // skipped. Every cell before this one in the scan is already what is wanted.
  if (row == row_ && col > col_ && sgrAttr_ != kUnknown) {
    std::string gap;
    int c = col_;
    for (; c < col && gap.size() < move.size(); ++c) {
      if (wanted[row][c].attr != sgrAttr_) break;
      gap += Cp437ToUtf8(wanted[row][c].ch);
    }
    if (c == col && gap.size() < move.size()) {
      out += gap;
      col_ = col;
      return;
    }
  }
  out += move;
  row_ = row;
  col_ = col;
}

void TerminalRenderer::SetAttribute(std::string& out, Byte attr) {
  if (attr == sgrAttr_) return;
  out += "\x1b[";
  if (sgrAttr_ == kUnknown) {
    out += SgrForAttribute(attr, mode_);
  } else {
    // Only colours are ever set, so the ones that stay need not be sent again.
    const bool foreground = ForegroundColour(attr) != ForegroundColour(sgrAttr_);
    const bool background = BackgroundColour(attr) != BackgroundColour(sgrAttr_);
    if (foreground) out += ForegroundParameters(attr, mode_);
    if (foreground && background) out += ';';
    if (background) out += BackgroundParameters(attr, mode_);
  }
  out += 'm';
  sgrAttr_ = attr;
}

void TerminalRenderer::Put(std::string& out, Cell cell, int col) {
  out += Cp437ToUtf8(cell.ch);
  // Terminals disagree on where the cursor rests after the last column, so trust none.
  if (col + 1 < kScreenCols) {
    col_ = col + 1;
  } else {
    row_ = col_ = kUnknown;
  }
}

}  // namespace platform
