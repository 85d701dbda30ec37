// The emulated 80x25 PC text screen: cells, cursor and the current output area.
#pragma once

#include "platform/video/display.h"

namespace platform {

// Shows the screen somewhere (the user's terminal); the headless twin has none.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void Present(const ScreenCells& cells, int cursorRow, int cursorCol) = 0;
  virtual void Beep() {}
};

class PcScreen : public DisplayDevice {
 public:
  PcScreen();

  void WriteChar(Byte ch) override;
  void ClearArea() override;
  void ScrollUp(int lines, Rect rect, Byte attr) override;
  void SetMode(Byte mode) override;
  void Flush() override;

  void SetPresenter(Presenter* presenter) { presenter_ = presenter; }

  const ScreenCells& cells() const { return cells_; }
  Cell cell(int row, int col) const { return cells_[row][col]; }
  void SetCell(int row, int col, Cell cell) { cells_[row][col] = cell; }

  // The current area: where text goes and what ClearArea blanks. The whole screen until a
  // window is opened.
  Rect area() const { return area_; }
  void SetArea(Rect area) { area_ = area; }

  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  void SetCursor(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
  }

  // Ends the line: the cursor goes to the area's first column of the next row; below the last
  // row the area scrolls up one row.
  void NewLine();

 private:
  void LineFeed();
  void AdvanceCursor();

  ScreenCells cells_{};
  Rect area_ = kFullScreen;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  Presenter* presenter_ = nullptr;
};

// The screen of the running program; a program whose video output is a stream (cymbrel) has
// none, which HasScreen tells. Installing it installs it as the display too. Not owned.
PcScreen& TheScreen();
bool HasScreen();
void InstallScreen(PcScreen* screen);

}  // namespace platform
