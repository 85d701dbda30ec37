/*
 * Keeps overlapping text windows on one shared screen, of which one at a time is current. Opening
 * a window or bringing one to front runs Leave, which saves the old window's cursor and sometimes
 * its cells, then Enter, which points the screen's area and cursor at the new one. Leave must run
 * before anything is drawn, as it copies from the live screen. A temporary window also saves the
 * cells beneath it and normally paints them back when destroyed.
 */
#include "platform/windows/windows.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/video/display.h"
#include "platform/video/pc_screen.h"

namespace platform {

class WindowRecord {
 public:
  Rect frame;
  Rect inside;
  // In screen coordinates, not relative to inside. Leave refreshes it, so it is out of date while
  // the window is current.
  int cursorRow = 0;
  int cursorCol = 0;
  // What the window showed when it stopped being current; drawn again by BringWindowToFront.
  std::vector<Cell> content;
};

namespace {

constexpr Byte kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC,
               kHorizontal = 0xCD, kVertical = 0xBA;

// Null when no window is current. It shares ownership, so the record outlives a caller that drops
// its handle.
Window current;
// The window drawn last (opened, or brought to front with redraw): the only one sure to show all
// of itself, so the only one whose look is worth keeping when it stops being current.
std::weak_ptr<WindowRecord> lastDrawn;

void Put(int row, int col, Byte ch, Byte attr) {
  if (OnScreen(row, col)) TheScreen().SetCell(row, col, Cell{ch, attr});
}

std::vector<Cell> Capture(Rect r) {
  std::vector<Cell> cells;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) {
      // A position off the screen still takes a blank entry, so that the index in Paint, which
      // advances over such positions too, stays in step.
      cells.push_back(OnScreen(row, col) ? TheScreen().cell(row, col) : Cell{});
    }
  }
  return cells;
}

void Paint(Rect r, const std::vector<Cell>& cells) {
  std::size_t i = 0;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col, ++i) {
      if (i < cells.size() && OnScreen(row, col)) TheScreen().SetCell(row, col, cells[i]);
    }
  }
}

// The current window stops being current: keep what it shows and where its cursor is.
void Leave() {
  if (!current) return;
  if (lastDrawn.lock() == current) current->content = Capture(current->frame);
  current->cursorRow = TheScreen().cursorRow();
  current->cursorCol = TheScreen().cursorCol();
}

void Enter(const Window& window) {
  current = window;
  TheScreen().SetArea(window->inside);
  TheScreen().SetCursor(window->cursorRow, window->cursorCol);
}

void DrawFrame(Rect r, std::string_view title, Byte attr) {
  for (int col = r.left + 1; col < r.right; ++col) {
    Put(r.top, col, kHorizontal, attr);
    Put(r.bottom, col, kHorizontal, attr);
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    Put(row, r.left, kVertical, attr);
    Put(row, r.right, kVertical, attr);
  }
  Put(r.top, r.left, kTopLeft, attr);
  Put(r.top, r.right, kTopRight, attr);
  Put(r.bottom, r.left, kBottomLeft, attr);
  Put(r.bottom, r.right, kBottomRight, attr);

  const int innerWidth = r.right - r.left - 1;
  if (innerWidth <= 0) return;
  const auto shown = title.substr(0, std::min<std::size_t>(title.size(), innerWidth));
  // Centred, with an odd blank going to the right: for left 10, right 31 and 5 characters, the
  // inner width is 20 and the title starts at 11 + 7 = 18.
  const int start = r.left + 1 + (innerWidth - static_cast<int>(shown.size())) / 2;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    Put(r.top, start + static_cast<int>(i), static_cast<Byte>(shown[i]), attr);
  }
}

Rect InsideOf(Rect r, bool frame) {
  if (!frame) return r;
  return Rect{r.top + 1, r.left + 1, r.bottom - 1, r.right - 1};
}

}  // namespace

void OpenFramedWindow(Window& window, int top, int left, int bottom, int right, bool frame,
                      std::string_view title) {
  Leave();
  auto record = std::make_shared<WindowRecord>();
  record->frame = Rect{top, left, bottom, right};
  record->inside = InsideOf(record->frame, frame);
  record->cursorRow = record->inside.top;
  record->cursorCol = record->inside.left;
  const Byte attr = static_cast<Byte>(TextAttribute);
  if (frame) DrawFrame(record->frame, title, attr);
  Enter(record);
  lastDrawn = record;
  // Enter has already made the inside the area, so the frame just drawn stays.
  TheScreen().ClearArea();
  window = std::move(record);
}

void BringWindowToFront(const Window& window, bool redraw) {
  if (!window) return;
  if (window == current) return;  // its saved look is older than what it shows now
  Leave();
  // Without redraw the cells stay as they are and lastDrawn does not change, so a later Leave
  // keeps the older saved look unless this window was drawn last.
  if (redraw) {
    if (!window->content.empty()) Paint(window->frame, window->content);
    lastDrawn = window;
  }
  Enter(window);
}

void ResetWindows() {
  current.reset();
  lastDrawn.reset();
}

TemporaryWindow::TemporaryWindow(Rect frame, std::string_view title)
    : frame_(frame),
      beneath_(Capture(frame)),
      previous_(current),
      exceptionsAtStart_(std::uncaught_exceptions()) {
  Leave();
  auto record = std::make_shared<WindowRecord>();
  record->frame = frame;
  record->inside = InsideOf(frame, true);
  record->cursorRow = record->inside.top;
  record->cursorCol = record->inside.left;
  DrawFrame(frame, title, static_cast<Byte>(TextAttribute));
  Enter(record);
  lastDrawn = record;
  TheScreen().ClearArea();
}

TemporaryWindow::~TemporaryWindow() {
  // Compared with the count at construction, so a window opened and closed during another
  // exception's unwinding (1 and 1) still ends normally.
  const bool ending = std::uncaught_exceptions() > exceptionsAtStart_;
  if (!keep_ && !ending) Paint(frame_, beneath_);
  // Read before Enter moves the cursor; when an exception ends the window, its cells stay and the
  // cursor returns here.
  const int cursorRow = TheScreen().cursorRow();
  const int cursorCol = TheScreen().cursorCol();
  current.reset();
  if (previous_) {
    Enter(previous_);
    lastDrawn = previous_;  // written into again from here on
  } else {
    TheScreen().SetArea(kFullScreen);
  }
  if (ending) TheScreen().SetCursor(cursorRow, cursorCol);
}

}  // namespace platform
