// A real program on a pseudo-terminal, read through a real terminal emulator (libvterm), so a
// test sees the screen a user at an xterm would see rather than the bytes the program wrote.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/terminal_emulator.h"

namespace testing_support {

struct PtyOptions {
  // argv[0] is looked up on the child's PATH when it has no slash.
  std::vector<std::string> argv;
  // Set on top of the test's own environment after TERM=xterm-256color and without COLORTERM,
  // so a test may replace TERM and set COLORTERM too. An empty value sets the variable to the empty
  // string; unsetEnv removes variables.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unsetEnv;
  int rows = 25;
  int cols = 80;
  std::string cwd;  // empty: the test's own
  // The terminal answers the program's queries (cursor position reports, device attributes), as
  // xterm does; false: it never answers, as some terminals do not, and a test may Type an answer
  // itself.
  bool answersQueries = true;
};

// Rows and columns count from 0, as in TerminalEmulator.
class PtyScreen {
 public:
  static constexpr std::chrono::milliseconds kGuard = std::chrono::seconds(10);

  // Throws std::runtime_error when the program cannot be found, the directory cannot be entered,
  // or the exec fails; nothing is left running then.
  explicit PtyScreen(PtyOptions options);
  // Kills (SIGKILL) the child and its process group if it is still running, and reaps it.
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Keystrokes as the terminal would send them. Throws when the child has closed its terminal or
  // stops reading for longer than the guard.
  void Type(std::string_view bytes);

  // Each pumps the child's output into the emulator (answering its terminal queries) until the
  // condition holds; false when the guard passes first, which means the test has failed.
  bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds guard = kGuard);
  // Anywhere on the screen, within one row.
  bool WaitForText(std::string_view utf8, std::chrono::milliseconds guard = kGuard);
  // Text starting exactly at (row, col).
  bool WaitForRowText(int row, int col, std::string_view utf8,
                      std::chrono::milliseconds guard = kGuard);
  // Pumps until the child has read every key byte typed so far from its terminal (what it does
  // with them may still be under way); false when it has not within the guard.
  bool WaitForKeysRead(std::chrono::milliseconds guard = kGuard);
  // Pumps until the child has written nothing for `quiet` (or has closed its terminal); false
  // when it never goes quiet within the guard.
  bool Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(100),
              std::chrono::milliseconds guard = kGuard);

  // The user resizes the terminal window: the emulator and the terminal take the new size, and
  // the kernel tells the program with SIGWINCH.
  void Resize(int rows, int cols);

  // The terminal's own line editing and echo are on, as a shell leaves them; a program in raw
  // mode turns them off and must turn them back on however it ends.
  bool LineEditingOn() const;

  int Rows() const { return terminal_.Rows(); }
  int Cols() const { return terminal_.Cols(); }
  // As the terminal emulator reads them (see terminal_emulator.h).
  std::string RowText(int row) const { return terminal_.RowText(row); }
  std::vector<std::string> ScreenRows() const { return terminal_.ScreenRows(); }
  std::string Text(int row, int col, int len) const { return terminal_.Text(row, col, len); }
  char32_t CodePoint(int row, int col) const { return terminal_.CodePoint(row, col); }
  int Foreground(int row, int col) const { return terminal_.Foreground(row, col); }
  int Background(int row, int col) const { return terminal_.Background(row, col); }
  int ForegroundRgb(int row, int col) const { return terminal_.ForegroundRgb(row, col); }
  int BackgroundRgb(int row, int col) const { return terminal_.BackgroundRgb(row, col); }
  bool Bold(int row, int col) const { return terminal_.Bold(row, col); }
  bool Blink(int row, int col) const { return terminal_.Blink(row, col); }
  bool Reverse(int row, int col) const { return terminal_.Reverse(row, col); }
  int CursorRow() const { return terminal_.CursorRow(); }
  int CursorCol() const { return terminal_.CursorCol(); }
  bool CursorVisible() const { return terminal_.CursorVisible(); }

  // Non-blocking. Once true, all the child's output has been read into the screen.
  bool Exited();
  // Exit code, 128+signal for a killed child, or -1 when the child still runs after the guard
  // (or its status was lost). All its output has been read into the screen when this returns.
  int WaitExit(std::chrono::milliseconds guard = kGuard);
  pid_t Pid() const { return pid_; }
  // The program's side of the terminal (/dev/pts/N), for a test that opens it as a user's shell
  // would hold it.
  std::string TerminalName() const;

  // The whole screen, one numbered line a row, and the cursor, for failure messages.
  std::string Dump() const { return terminal_.Dump(); }
  // Every byte the child wrote so far, or since the last DiscardRawOutput.
  const std::string& RawOutput() const { return raw_; }
  // Forgets the bytes kept so far (the screen keeps what they drew), so a long run's transcript
  // does not grow without end.
  void DiscardRawOutput() { raw_.clear(); }

 private:
  class Fd {
   public:
    Fd() = default;
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void Reset(int fd);
    int get() const { return fd_; }

   private:
    int fd_ = -1;
  };

  void Spawn(const PtyOptions& options);
  // Waits up to timeoutMs for output, for room to send pending input, or for the child's exit;
  // true if any bytes were read.
  bool Pump(int timeoutMs);
  void ReadAvailable(bool* gotBytes);
  void FlushPending();
  bool Reap(bool block);
  void Drain();

  TerminalEmulator terminal_;
  Fd master_;
  pid_t pid_ = -1;
  Fd pidfd_;  // readable once the child has exited; -1 where the kernel has none
  bool reaped_ = false;
  bool drained_ = false;
  int exitCode_ = -1;
  bool outputClosed_ = false;  // the child's side of the terminal is closed, no more output
  bool inputClosed_ = false;   // a write to the terminal failed, so input can no longer arrive
  std::string raw_;
  std::string pending_;  // keystrokes and terminal replies not yet accepted by the terminal
};

// How many times `needle` stands in `haystack`, none overlapping the one before.
std::size_t Count(std::string_view haystack, std::string_view needle);
// Pumps the terminal until the program has written the text `times` times in all (in RawOutput);
// false when the guard passes first.
bool WaitForCount(PtyScreen& term, std::string_view text, std::size_t times,
                  std::chrono::milliseconds guard = PtyScreen::kGuard);

}  // namespace testing_support
