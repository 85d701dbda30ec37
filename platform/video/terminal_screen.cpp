/*
 * Sends a cell grid to a terminal as incremental updates, and puts a size message in its place
 * while the terminal is too small. Present stores the frame's address and cursor, updates the
 * restore text and chooses; Repaint wipes the terminal and presents the stored frame again.
 */
#include "platform/video/terminal_screen.h"

namespace platform {
namespace {

constexpr std::string_view kClearTerminal = "\x1b[0m\x1b[H\x1b[2J";

std::string RestoreText(int cursorRow, int cursorCol) {
  // Cells count from 0 and the terminal from 1, so (24, 79) becomes 25;80.
  return "\x1b[0m\x1b[?7h\x1b[" + std::to_string(cursorRow + 1) + ";" +
         std::to_string(cursorCol + 1) + "H\x1b[?25h";
}

}  // namespace

TerminalScreen::TerminalScreen(TtySession& tty) : tty_(tty) {
  tty_.Write(kClearTerminal);
  tty_.SetRestoreText(RestoreText(0, 0));
}

TerminalScreen::~TerminalScreen() {
  tty_.SetRestoreText(RestoreText(lastRow_, lastCol_));
}

bool TerminalScreen::LargeEnough() const {
  const TerminalSize size = tty_.Size();
  return size.rows >= kScreenRows && size.cols >= kScreenCols;
}

void TerminalScreen::ShowSizeMessage(TerminalSize size) {
  // Autowrap is turned on because the message is one long string that the terminal itself must
  // wrap, while a full render turns it off.
  const std::string message =
      "\x1b[0m\x1b[H\x1b[2J\x1b[?7hThis program needs a terminal of at least " +
      std::to_string(kScreenCols) + "x" + std::to_string(kScreenRows) +
      " characters; this one has " + std::to_string(size.cols) + "x" + std::to_string(size.rows) +
      ". Please enlarge it.";
  tty_.Write(message);
  messageShown_ = true;
  renderer_.Invalidate();
}

void TerminalScreen::Present(const ScreenCells& cells, int cursorRow, int cursorCol) {
  lastCells_ = &cells;
  lastRow_ = cursorRow;
  lastCol_ = cursorCol;
  tty_.SetRestoreText(RestoreText(cursorRow, cursorCol));
  if (!LargeEnough()) {
    if (!messageShown_) ShowSizeMessage(tty_.Size());
    return;
  }
  if (messageShown_) {
    // ShowSizeMessage invalidated the renderer, so after this clearing every cell is drawn again.
    tty_.Write(kClearTerminal);
    messageShown_ = false;
  }
  tty_.Write(renderer_.Render(cells, cursorRow, cursorCol));
}

void TerminalScreen::Beep() {
  tty_.Write("\a");
}

void TerminalScreen::Repaint() {
  messageShown_ = false;
  tty_.Write(kClearTerminal);
  renderer_.Invalidate();
  if (lastCells_ != nullptr) Present(*lastCells_, lastRow_, lastCol_);
}

}  // namespace platform
