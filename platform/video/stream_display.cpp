#include "platform/video/stream_display.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/core/cp437.h"
#include "platform/core/posix.h"
#include "platform/core/system.h"
#include "platform/video/ansi.h"

namespace platform {
namespace {

// Bytes a terminal acts on harmlessly, as DOS's console output does.
bool PassesRaw(Byte ch) {
  return ch == '\r' || ch == '\n' || ch == kBackspace || ch == 0x07 || ch == '\t';
}

// ESC 7 and ESC 8 (DECSC, DECRC), written as octal escapes so that the digit is not taken as hex.
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreCursor = "\0338";

constexpr std::size_t kFlushThreshold = 4096;

// A pipe or FIFO that polls writable has room for a write of PIPE_BUF bytes, and a socket for far
// more: one write of that size does not wait for the reader.
constexpr std::size_t kWrittenAtOnce = PIPE_BUF;

bool WaitsForReader(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

StreamDisplay::StreamDisplay(int textFd, int screenFd, ColourMode colours)
    : textFd_(textFd),
      screenFd_(screenFd),
      textIsTerminal_(isatty(textFd) == 1),
      textWaitsForReader_(WaitsForReader(textFd)),
      colours_(colours) {}

StreamDisplay::~StreamDisplay() {
  WriteOut();
}

void StreamDisplay::WriteChar(Byte ch) {
  if (ch == kEndOfLine) {
    buffer_ += "\r\n";
  } else if (ch == kFormFeed) {
    ClearArea();
    return;
  } else if (textIsTerminal_ && (ch >= 0x7F || (ch < 0x20 && !PassesRaw(ch)))) {
    // On a terminal every byte shows as its PC glyph; none may drive the terminal.
    buffer_ += Cp437ToUtf8(ch);
  } else {
    buffer_ += static_cast<char>(ch);
  }
  if (buffer_.size() >= kFlushThreshold) Flush();
}

void StreamDisplay::WriteOut() {
  WriteText(false);
}

void StreamDisplay::WriteText(bool wait) {
  if (!awaitText_ || !textWaitsForReader_) {
    if (writeError_ == 0 && !buffer_.empty() && !WriteAll(textFd_, buffer_)) {
      writeError_ = errno != 0 ? errno : EIO;
    }
    buffer_.clear();
    return;
  }
  // Standard output's description is shared with whoever started the program, so it stays
  // blocking: a write is made only when the output can take it whole, and the wait for that is
  // awaitText_'s. What is written leaves the buffer at once, as the wait may end the program.
  while (writeError_ == 0 && !buffer_.empty()) {
    pollfd out{textFd_, POLLOUT, 0};
    const int ready = poll(&out, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (!wait) break;
      awaitText_(textFd_);
      continue;
    }
    const ssize_t wrote = write(textFd_, buffer_.data(), std::min(buffer_.size(), kWrittenAtOnce));
    if (wrote > 0) {
      buffer_.erase(0, static_cast<std::size_t>(wrote));
    } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Made non-blocking by whoever started the program, and full after all.
      if (!wait) break;
      awaitText_(textFd_);
    } else if (wrote == 0 || errno != EINTR) {
      writeError_ = wrote < 0 ? errno : EIO;
    }
  }
  buffer_.clear();
}

void StreamDisplay::Flush() {
  WriteText(true);
  if (writeError_ != 0) EndProgram(writeError_ == EPIPE ? kExitBreak : kExitOutputError);
}

void StreamDisplay::ToScreen(const std::string& bytes) {
  // The text written so far stands on the screen before the screen changes.
  Flush();
  if (screenFd_ >= 0) WriteAll(screenFd_, bytes);
}

void StreamDisplay::ClearArea() {
  coloursSet_ = Sgr(static_cast<Byte>(TextAttribute), colours_);
  ToScreen(coloursSet_ + Csi(2, 'J') + Csi('H'));
}

void StreamDisplay::ScrollUp(int lines, Rect rect, Byte attr) {
  rect = ClipToScreen(rect);
  const int height = rect.bottom - rect.top + 1;
  const int width = rect.right - rect.left + 1;
  if (height <= 0 || width <= 0) return;
  // Saving the cursor saves its colours too, so the text that follows keeps the ones it had.
  std::string out = std::string(kSaveCursor) + Sgr(attr, colours_);
  const bool fullWidth = rect.left == 0 && rect.right == kScreenCols - 1;
  if (lines > 0 && lines < height && fullWidth) {
    out += Csi(rect.top + 1, rect.bottom + 1, 'r') + Csi(lines, 'S') + Csi('r');
  } else {
    for (int row = rect.top; row <= rect.bottom; ++row) {
      out += CursorPosition(row, rect.left) + Csi(width, 'X');
    }
  }
  out += kRestoreCursor;
  ToScreen(out);
}

void StreamDisplay::SetMode(Byte mode) {
  if ((mode & 0x80) != 0) {
    ToScreen(Csi('H'));
    return;
  }
  coloursSet_ = Sgr(kNormalAttribute, colours_);
  ToScreen(coloursSet_ + Csi(2, 'J') + Csi('H'));
}

void StreamDisplay::ChildEnded() {
  if (!coloursSet_.empty()) ToScreen(coloursSet_);
}

}  // namespace platform
