#include "platform/video/terminal_renderer.h"

#include <utility>

#include "platform/core/cp437.h"

namespace platform {
namespace {

int ForegroundColour(int attr) {
  return attr & 0x0F;
}
int BackgroundColour(int attr) {
  return (attr >> 4) & 0x0F;  // bit 7 brightens it
}

// A sequence with a count, left out when it is the default 1.
std::string CsiCount(int n, char final) {
  return n == 1 ? Csi(final) : Csi(n, final);
}

// The cursor position with the defaults (row 1, column 1) left out.
std::string ShortCursorPosition(int row, int col) {
  if (col == 0) return row == 0 ? Csi('H') : Csi(row + 1, 'H');
  return CursorPosition(row, col);
}

// The shortest sequence that takes the cursor from (fromRow, fromCol), if known, to (row, col).
// Only escape sequences: CR and BS are bytes below 20H, which never reach the terminal.
std::string CursorMove(int fromRow, int fromCol, int row, int col) {
  std::string best = ShortCursorPosition(row, col);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (fromRow == row && fromCol >= 0) {
    consider(col > fromCol ? CsiCount(col - fromCol, 'C') : CsiCount(fromCol - col, 'D'));
    consider(CsiCount(col + 1, 'G'));
  } else if (fromCol == col && fromRow >= 0) {
    consider(row > fromRow ? CsiCount(row - fromRow, 'B') : CsiCount(fromRow - row, 'A'));
    consider(CsiCount(row + 1, 'd'));
  }
  return best;
}

}  // namespace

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
  out += kCsi;
  if (sgrAttr_ == kUnknown) {
    out += SgrForAttribute(attr, mode_);
  } else {
    // Only colours are ever set, so the ones that stay need not be sent again.
    const bool foreground = ForegroundColour(attr) != ForegroundColour(sgrAttr_);
    const bool background = BackgroundColour(attr) != BackgroundColour(sgrAttr_);
    if (foreground) out += SgrForegroundParameters(attr, mode_);
    if (foreground && background) out += ';';
    if (background) out += SgrBackgroundParameters(attr, mode_);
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
