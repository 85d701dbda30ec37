// Shows the PC screen on the user's terminal: its top-left 80x25 cells, redrawn incrementally.
#pragma once

#include <string>

#include "platform/video/screen_display.h"
#include "platform/video/terminal_renderer.h"
#include "platform/video/tty.h"

namespace platform {

class TerminalScreen : public Presenter {
 public:
  explicit TerminalScreen(TtySession& tty);
  ~TerminalScreen() override;

  void Present(const ScreenCells& cells, int cursorRow, int cursorCol) override;
  void Beep() override;

  // After a resize or a continue: draw everything again (or the size message).
  void Repaint();
  // The terminal's contents are unknown (a child program drew on it).
  void Invalidate() { renderer_.Invalidate(); }

 private:
  bool LargeEnough() const;
  void ShowSizeMessage(TerminalSize size);

  TtySession& tty_;
  TerminalRenderer renderer_;
  const ScreenCells* lastCells_ = nullptr;
  int lastRow_ = 0;
  int lastCol_ = 0;
  bool messageShown_ = false;
};

}  // namespace platform
