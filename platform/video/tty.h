// The user's terminal: raw mode, its size, and its restoration on every way out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct TerminalSize {
  int rows = 0;
  int cols = 0;
};

// Owns the terminal's modes while the program runs. Only one exists at a time. Whatever ends the
// program — a normal end, an exception, SIGINT/SIGTERM/SIGHUP from outside, or a crash — the
// terminal gets its modes back, and the restore text (cursor shown, autowrap on, ...) is sent.
// At an ending signal the modes it found are set even when raw mode was off (a child sharing
// the terminal may have changed them), after such a child has ended (see system.h).
class TtySession {
 public:
  // Takes the terminal on fd (not owned). Throws std::runtime_error when fd is no terminal, and
  // std::system_error when the program has no descriptors left for its own (EMFILE, ENFILE);
  // the terminal is untouched then.
  explicit TtySession(int fd);
  ~TtySession();
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  int fd() const { return fd_; }
  TerminalSize Size() const;

  // Raw mode on or off; off while a child program owns the terminal.
  void EnterRaw();
  void LeaveRaw();
  bool raw() const { return raw_; }

  // Sent to the terminal when the modes are restored; cut to kMaxRestoreText bytes, as the
  // signal handler that sends it can only use a buffer set aside beforehand.
  static constexpr std::size_t kMaxRestoreText = 256;
  void SetRestoreText(std::string_view text);

  // Writes all bytes; once the terminal is gone, nothing more.
  void Write(std::string_view bytes) const;

  // A descriptor that becomes readable after SIGWINCH or SIGCONT; TakeEvents() reads it empty and
  // tells which came.
  int eventFd() const;
  struct Events {
    bool resized = false;
    bool continued = false;
  };
  Events TakeEvents();

 private:
  int fd_;
  bool raw_ = false;
};

// Opens the controlling terminal (/dev/tty), or returns -1.
int OpenControllingTerminal();

}  // namespace platform
