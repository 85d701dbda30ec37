// The Windows module: framed windows on the PC screen, the current window text goes into.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/pc.h"

namespace platform {

class WindowRecord;
// A window handle. A window stays open while the program can still reach it: through a handle,
// or as the current window. One nobody can reach again is released, so memory stays flat however
// many windows a long session opens; the screen shows the same either way.
using Window = std::shared_ptr<WindowRecord>;

// Opens a window on the rectangle (rows top..bottom, columns left..right) on top of all others.
// With frame, draws a double-line frame in TextAttribute with the title centred in its top edge
// (cut to the inner width). Clears the inside in TextAttribute, puts the cursor at its top-left,
// makes it the current window and stores its handle into `window`.
void OpenFramedWindow(Window& window, int top, int left, int bottom, int right, bool frame,
                      std::string_view title);

// Makes an open window current. With redraw, it is drawn on top as it was when it was last
// current, and its cursor is where it was left; without, the screen is not touched.
void BringWindowToFront(const Window& window, bool redraw);

// Forgets every window: the state of a program that has just started.
void ResetWindows();

// Used by pop-up menus: a window that is closed again, restoring what it covered.
class TemporaryWindow {
 public:
  TemporaryWindow(Rect frame, std::string_view title);
  // Restores the screen beneath and the window that was current. Left by an exception (the
  // program ends at the box's key wait: Ctrl-C, Abort), the screen stays as it is, the box and
  // the cursor included, as at every other key wait.
  ~TemporaryWindow();
  TemporaryWindow(const TemporaryWindow&) = delete;
  TemporaryWindow& operator=(const TemporaryWindow&) = delete;
  // Leaves the box on the screen: the window that was current becomes current again, without
  // restoring what the box covers.
  void Keep() { keep_ = true; }

 private:
  Rect frame_;
  std::vector<Cell> beneath_;
  Window previous_;
  bool keep_ = false;
  int exceptionsAtStart_;
};

}  // namespace platform
