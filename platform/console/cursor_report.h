// Where the terminal's cursor stands, asked of the terminal itself: its reply (a cursor position
// report) comes in among the keys, and only that reply is taken from them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/core/pc.h"

namespace platform {

class FdByteSource;

// A cell as the terminal counts it, from 1.
struct ReportedCursor {
  int row = 0;
  int col = 0;
  friend bool operator==(const ReportedCursor&, const ReportedCursor&) = default;
};

// Tells the reply to a cursor position query (ESC [ row ; col R) from the keys typed around it,
// in the bytes that come from the terminal after the query. The first such sequence is the reply;
// every other byte, before or after it, is a key, kept in order: another sequence of that shape
// after the reply is a key too (xterm's F3 with a modifier is ESC [ 1 ; 2 R).
class CursorReportReader {
 public:
  void Feed(const Byte* bytes, std::size_t count);
  const std::optional<ReportedCursor>& report() const { return report_; }
  // A Ctrl-C is among the keys: the keyboard is to have it at once.
  bool breakTyped() const { return keys_.find('\x03') != std::string::npos; }
  // The keys, in order, once no more bytes are read: the start of a reply that never ended
  // counts among them. Leaves the reader empty.
  std::string TakeKeys();

 private:
  void Step(Byte b);
  // Whether partial_ is still the start of a reply; completes the report when it is a whole one.
  bool StillAReply();

  std::optional<ReportedCursor> report_;
  std::string keys_;
  std::string partial_;  // the start of what may be the reply
};

// How long a terminal is given to answer.
constexpr int kCursorReportTimeoutMs = 400;

// Asks the terminal where its cursor stands (CSI 6 n, written to terminalFd) and reads the reply
// from keys' descriptor, the same terminal, in raw mode, for at most timeoutMs, or until a Ctrl-C
// is typed. Whatever else comes meanwhile, and what was typed before the question, stays with
// keys for the keyboard, in order, as typed after. Empty when no reply came in time, or the
// question could not be written.
std::optional<ReportedCursor> AskCursorPosition(int terminalFd, FdByteSource& keys,
                                                int timeoutMs = kCursorReportTimeoutMs);

}  // namespace platform
