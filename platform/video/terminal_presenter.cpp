#include "platform/video/terminal_presenter.h"

#include <algorithm>

#include "platform/video/ansi.h"

namespace platform {
namespace {

constexpr std::string_view kClearTerminal = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kTerminalModes = "\x1b[0m\x1b[?7h\x1b[?25h";

// What the terminal is left with, so that the shell's next prompt comes below the PC screen, not
// inside it: the cursor on the screen's last row and a line end, which moves it to the row below
// or, where the screen fills the terminal, scrolls the screen up one row. Either way, whatever
// the terminal's height at the moment of the end, the cells stay as they are.
std::string RestoreTextBelowScreen() {
  return std::string(kTerminalModes) + CursorPosition(kScreenRows - 1, 0) + "\r\n";
}

// The size message is not the PC screen and has no place on the terminal after the program.
std::string RestoreTextAfterMessage() {
  return std::string(kClearTerminal) + std::string(kTerminalModes);
}

}  // namespace

TerminalPresenter::TerminalPresenter(TtySession& tty, ColourMode colours)
    : tty_(tty), renderer_(colours) {
  tty_.Write(kClearTerminal);
  tty_.SetRestoreText(RestoreTextBelowScreen());
}

TerminalPresenter::~TerminalPresenter() = default;

bool TerminalPresenter::LargeEnough() const {
  const TerminalSize size = tty_.Size();
  return size.rows >= kScreenRows && size.cols >= kScreenCols;
}

std::vector<std::string> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  // A width of 0 or less counts as 1; with no room, the loop that cuts long words would take
  // nothing each time and not end.
  const std::size_t room = static_cast<std::size_t>(std::max(width, 1));
  std::string line;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    if (word.empty()) continue;
    // The 1 is the joining blank. At width 10, "needs a" plus "terminal" would take 7 + 1 + 8 = 16
    // columns, so "terminal" starts a new line.
    if (!line.empty() && line.size() + 1 + word.size() > room) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    // A word longer than a whole line always finds the line empty (the one before has just
    // ended), so it fills lines of its own.
    while (word.size() > room) {
      lines.emplace_back(word.substr(0, room));
      word.remove_prefix(room);
    }
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void TerminalPresenter::ShowSizeMessage(TerminalSize size) {
  const std::string text = "This program needs a terminal of at least " +
                           std::to_string(kScreenCols) + "x" + std::to_string(kScreenRows) +
                           " characters; this one has " + std::to_string(size.cols) + "x" +
                           std::to_string(size.rows) + ". Please enlarge it.";
  // Line by line, without autowrap, so that no word is broken however narrow the terminal.
  std::string message = std::string(kClearTerminal) + "\x1b[?7l";
  const std::vector<std::string> lines = WrapWords(text, size.cols);
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < std::max(size.rows, 1); ++i) {
    if (i > 0) message += "\r\n";
    message += lines[i];
  }
  message += "\x1b[?7h";
  tty_.SetRestoreText(RestoreTextAfterMessage());
  tty_.Write(message);
  messageShown_ = true;
  renderer_.Invalidate();
}

void TerminalPresenter::Present(const ScreenCells& cells, int cursorRow, int cursorCol) {
  lastCells_ = &cells;
  lastRow_ = cursorRow;
  lastCol_ = cursorCol;
  if (!LargeEnough()) {
    if (!messageShown_) ShowSizeMessage(tty_.Size());
    return;
  }
  if (messageShown_) {
    tty_.Write(kClearTerminal);
    tty_.SetRestoreText(RestoreTextBelowScreen());
    messageShown_ = false;
  }
  tty_.Write(renderer_.Render(cells, cursorRow, cursorCol));
}

void TerminalPresenter::Beep() {
  tty_.Write("\a");
}

void TerminalPresenter::Repaint() {
  messageShown_ = false;
  tty_.Write(kClearTerminal);
  tty_.SetRestoreText(RestoreTextBelowScreen());
  renderer_.Invalidate();
  if (lastCells_ != nullptr) Present(*lastCells_, lastRow_, lastCol_);
}

}  // namespace platform
