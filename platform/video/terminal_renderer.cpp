#include "platform/video/terminal_renderer.h"

#include <array>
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

int ForegroundCode(int attr) {
  return ((attr & 0x08) ? 90 : 30) + kAnsiColour[attr & 0x07];
}
int BackgroundCode(int attr) {
  return ((attr & 0x80) ? 100 : 40) + kAnsiColour[(attr >> 4) & 0x07];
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

std::string SgrForAttribute(Byte attr) {
  return "0;" + std::to_string(ForegroundCode(attr)) + ";" + std::to_string(BackgroundCode(attr));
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
    out += SgrForAttribute(attr);
  } else {
    // Only colours are ever set, so the ones that stay need not be sent again.
    const bool foreground = ForegroundCode(attr) != ForegroundCode(sgrAttr_);
    const bool background = BackgroundCode(attr) != BackgroundCode(sgrAttr_);
    if (foreground) out += std::to_string(ForegroundCode(attr));
    if (foreground && background) out += ';';
    if (background) out += std::to_string(BackgroundCode(attr));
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
