// Shows the PC screen on the user's terminal: its top-left 80x25 cells, redrawn incrementally.
// Nothing else writes there while the screen is shown: zankit's child programs draw into the PC
// screen through their emulated terminal, so only a resize, a continue and the size message make
// the terminal's contents unknown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/video/pc_screen.h"
#include "platform/video/terminal_renderer.h"
#include "platform/video/tty.h"

namespace platform {

class TerminalPresenter : public Presenter {
 public:
  // The PC's colours are sent as `colours` says.
  explicit TerminalPresenter(TtySession& tty, ColourMode colours = ColourMode::kAnsi16);
  ~TerminalPresenter() override;

  void Present(const ScreenCells& cells, int cursorRow, int cursorCol) override;
  void Beep() override;

  // After a resize or a continue: draw everything again (or the size message).
  void Repaint();

  // The terminal is too small and shows the message asking to enlarge it instead of the screen,
  // from the Present that found it small to the Repaint that finds it large enough.
  bool ShowsSizeMessage() const { return messageShown_; }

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

// The text cut into lines of at most `width` columns at its blanks; a word longer than a line is
// cut where the line ends.
std::vector<std::string> WrapWords(std::string_view text, int width);

}  // namespace platform
