/*
 * Keeps a text screen in memory: characters and control codes change a grid of cells and a cursor
 * within the current area, and no cell change is shown until Flush hands the grid to a presenter,
 * if one is set. Line feeds on the bottom row and clears both go through ScrollUp. InstallScreen
 * has to come before TheScreen, which aborts without a screen.
 */
#include "platform/video/pc_screen.h"

#include <cstdlib>

namespace platform {
namespace {

PcScreen* activeScreen = nullptr;

Byte CurrentAttribute() {
  return static_cast<Byte>(TextAttribute);
}

}  // namespace

PcScreen& TheScreen() {
  if (activeScreen == nullptr) std::abort();  // a program bug: asked without HasScreen
  return *activeScreen;
}
bool HasScreen() {
  return activeScreen != nullptr;
}
void InstallScreen(PcScreen* screen) {
  activeScreen = screen;
  InstallDisplay(screen);
}

PcScreen::PcScreen() {
  for (auto& row : cells_) row.fill(Cell{' ', kNormalAttribute});
}

void PcScreen::WriteChar(Byte ch) {
  switch (ch) {
    case kEndOfLine:
      NewLine();
      return;
    case '\r':
      cursorCol_ = area_.left;
      return;
    case '\n':
      LineFeed();
      return;
    case kBackspace:
      if (cursorCol_ > area_.left) --cursorCol_;
      return;
    case 0x07:
      if (presenter_ != nullptr) presenter_->Beep();
      return;
    case kFormFeed:
      ClearArea();
      return;
    case '\t':
      // Stops count from the area's left edge: offset 3 writes five blanks to reach 8, and offset
      // 8 writes eight.
      do {
        WriteChar(' ');
      } while ((cursorCol_ - area_.left) % 8 != 0 && cursorCol_ != area_.left);
      return;
    default:
      break;
  }
  // An off-screen cursor stores nothing, which keeps the index in range, but still advances.
  if (OnScreen(cursorRow_, cursorCol_)) {
    cells_[cursorRow_][cursorCol_] = Cell{ch, CurrentAttribute()};
  }
  AdvanceCursor();
}

void PcScreen::AdvanceCursor() {
  // The cursor wraps as soon as the last column is written, as the BIOS teletype does.
  if (++cursorCol_ > area_.right) NewLine();
}

void PcScreen::NewLine() {
  cursorCol_ = area_.left;
  LineFeed();
}

void PcScreen::LineFeed() {
  if (cursorRow_ < area_.bottom) {
    ++cursorRow_;
  } else {
    ScrollUp(1, area_, CurrentAttribute());
  }
}

void PcScreen::ClearArea() {
  ScrollUp(0, area_, CurrentAttribute());
  cursorRow_ = area_.top;
  cursorCol_ = area_.left;
}

void PcScreen::ScrollUp(int lines, Rect rect, Byte attr) {
  const Rect r = ClipToScreen(rect);
  if (r.top > r.bottom || r.left > r.right) return;
  const int height = r.bottom - r.top + 1;
  // With lines equal to height, every source row lies past the bottom, so all rows are blanked.
  if (lines <= 0 || lines > height) lines = height;
  // Top to bottom, as the copy is in place: each row is read before it is overwritten.
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) {
      const int from = row + lines;
      cells_[row][col] = from <= r.bottom ? cells_[from][col] : Cell{' ', attr};
    }
  }
}

void PcScreen::SetMode(Byte mode) {
  // With bit 7 set, EGA and VGA BIOSes keep the video memory.
  if ((mode & 0x80) == 0) {
    for (auto& row : cells_) row.fill(Cell{' ', kNormalAttribute});
  }
  // The screen's corner, not the area's; the area itself is kept.
  cursorRow_ = 0;
  cursorCol_ = 0;
}

void PcScreen::Flush() {
  if (presenter_ != nullptr) presenter_->Present(cells_, cursorRow_, cursorCol_);
}

}  // namespace platform
