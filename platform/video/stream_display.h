// Video output as a stream: DOS standard output for text, and the user's terminal for the
// operations that act on the screen itself (clearing it, scrolling it, setting a video mode).
#pragma once

#include <functional>
#include <string>

#include "platform/video/ansi.h"
#include "platform/video/display.h"

namespace platform {

// Text goes to textFd as bytes, each line end (1EH) as CR LF; it does not consult TextAttribute,
// as DOS's character output does not. When textFd is a terminal, bytes that would drive it show
// as their PC glyphs instead. The screen operations reach the terminal as escape sequences and
// leave its colours set to the attribute they used, in the given ColourMode; nothing is reset at
// the end.
class StreamDisplay : public DisplayDevice {
 public:
  // textFd: standard output (not owned). screenFd: the user's terminal (not owned), or -1 when
  // there is none; the screen operations then change nothing.
  StreamDisplay(int textFd, int screenFd, ColourMode colours = ColourMode::kAnsi16);
  // Writes out what is still buffered.
  ~StreamDisplay() override;
  StreamDisplay(const StreamDisplay&) = delete;
  StreamDisplay& operator=(const StreamDisplay&) = delete;

  void WriteChar(Byte ch) override;
  // The whole terminal blanked in TextAttribute, the cursor at the top-left.
  void ClearArea() override;
  // On the PC screen's 80x25 cells; the cursor stays where it is. A region narrower than the
  // screen cannot be moved on a terminal, so it is blanked instead of scrolled.
  void ScrollUp(int lines, Rect rect, Byte attr) override;
  // The terminal blanked in 07H with the cursor at the top-left; with bit 7 set (keep the video
  // memory) only the cursor goes home.
  void SetMode(Byte mode) override;
  // The colours the screen operations left set, which the reset after the child took away, are
  // set again, so the program's text goes on in the colours the user chose.
  void ChildEnded() override;
  // Ends the program once a write to standard output has failed: with exit code 6 for a pipe
  // nobody reads any more, as when the terminal is gone, and kExitOutputError for any other
  // error (a full disk, a file-size limit, a closed descriptor). Nothing more is written then.
  void Flush() override;

  // Writes out what is buffered, without ending the program. A standard output that waits for its
  // reader (see WaitForTextWith) gets only what it takes at once: leaving, nothing waits for a
  // reader that does not read.
  void WriteOut();
  // How the text waits for a standard output that is a pipe, FIFO or socket and takes no bytes for
  // now: wait(fd) returns once fd may take bytes again or has failed, and it may end the program
  // (a Ctrl-C typed meanwhile). Without it, and for any other output, a write waits inside the
  // system call for as long as it takes.
  void WaitForTextWith(std::function<void(int fd)> wait) { awaitText_ = std::move(wait); }
  // The errno of the write to standard output that failed, or 0.
  int writeError() const { return writeError_; }

 private:
  void ToScreen(const std::string& bytes);
  // The buffered text to standard output; with `wait`, an output that takes no bytes for now is
  // waited for through awaitText_, otherwise the rest is dropped.
  void WriteText(bool wait);

  int textFd_;
  int screenFd_;
  bool textIsTerminal_;
  // A pipe, FIFO or socket: it takes bytes only as fast as its reader reads them.
  bool textWaitsForReader_;
  std::function<void(int fd)> awaitText_;
  ColourMode colours_;
  int writeError_ = 0;
  std::string buffer_;
  // The colours the text shows in, as the screen operations left them; empty while the terminal
  // has its own.
  std::string coloursSet_;
};

}  // namespace platform
