#include "platform/exec/pty_child.h"

#include <poll.h>

#include <algorithm>
#include <string_view>

#include "platform/core/system.h"
#include "platform/exec/emulated_terminal.h"
#include "platform/exec/frame_pacer.h"
#include "platform/exec/pty_process.h"

extern char** environ;

namespace platform {
namespace {

// libvterm understands what an xterm is told to do.
constexpr std::string_view kTerminalType = "xterm";

// While nothing happens, how often to look whether the child has ended although something else
// still holds its terminal (a job it left running in the background).
constexpr int kExitCheckMs = 200;
// How soon to try again to hand over input the terminal did not take.
constexpr int kRetryMs = 10;
// After the child has ended: how long its last output may take to arrive, and how much of a
// background job's output is still shown.
constexpr int kLastOutputMs = 50;
constexpr int kLastOutputTurns = 16;
// Output read before the keys are looked at again, so a child that writes without end can still
// be interrupted.
constexpr std::size_t kOutputPerTurn = 64 * 1024;
// Input kept for a child that does not read it; beyond this keys are dropped, as a full keyboard
// buffer drops them.
constexpr std::size_t kMaxPendingInput = 64 * 1024;

constexpr Byte kCtrlC = 0x03;

int RowsOf(Rect area) {
  return area.bottom - area.top + 1;
}
int ColsOf(Rect area) {
  return area.right - area.left + 1;
}

std::vector<std::string> ChildEnvironment(Rect terminalArea) {
  const std::string rows = std::to_string(RowsOf(terminalArea));
  const std::string cols = std::to_string(ColsOf(terminalArea));
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view var(*entry);
    if (var.starts_with("TERM=")) continue;
    if (var.starts_with("LINES=")) {
      env.push_back("LINES=" + rows);
    } else if (var.starts_with("COLUMNS=")) {
      env.push_back("COLUMNS=" + cols);
    } else {
      env.emplace_back(var);
    }
  }
  env.push_back("TERM=" + std::string(kTerminalType));
  return env;
}

// One run of a child: keys to it, its output through the emulator onto the PC screen.
class Conversation {
 public:
  Conversation(PtyProcess& child, PcScreen& screen, ByteSource& keys, Rect terminalArea,
               const std::function<bool()>& unseen)
      : child_(child),
        screen_(screen),
        keys_(keys),
        unseen_(unseen),
        terminal_(screen.cells(), screen.cursorRow(), screen.cursorCol(), terminalArea) {
    terminal_.SetReplySink([this](std::string_view reply) { Queue(reply); });
  }

  // Until the child has ended and its output is on the screen, or the keys have ended; then the
  // screen is given back as the child should have left it.
  void Run() {
    Talk();
    terminal_.ChildEnded();
    terminal_.CopyChangesTo(screen_);
    screen_.Flush();
  }

 private:
  void Talk() {
    Byte keys[256];
    for (;;) {
      SendPending();
      const int timeout =
          frames_.WaitMs(FramePacer::Clock::now(), toChild_.empty() ? kExitCheckMs : kRetryMs);
      const ByteSource::Result got = keys_.Read(keys, sizeof keys, timeout, child_.master());
      ShowFrameIfDue();
      if (got.bytes > 0) TakeKeys(keys, got.bytes);
      if (got.ended) return;  // no key can come any more: the child is hung up
      if (got.extraReady) {
        if (!ShowOutput()) return;
      } else if (child_.Exited()) {
        ShowLastOutput();
        return;
      }
    }
  }

  // Keys go to the child while the user sees its screen. Typed blind, a key could act unseen: it
  // is dropped then, as at the program's own key waits, but for Ctrl-C, which ends the program
  // (and the child with it).
  void TakeKeys(const Byte* keys, std::size_t count) {
    if (unseen_ && unseen_()) {
      if (std::find(keys, keys + count, kCtrlC) != keys + count) EndProgram(kExitBreak);
      return;
    }
    Queue(std::string_view(reinterpret_cast<const char*>(keys), count));
    SendPending();
  }

  void Queue(std::string_view bytes) {
    const std::size_t room = kMaxPendingInput - std::min(kMaxPendingInput, toChild_.size());
    toChild_.append(bytes.substr(0, room));
  }

  void SendPending() {
    if (!toChild_.empty()) toChild_.erase(0, child_.Write(toChild_));
  }

  // Reads what the child wrote so far onto the screen; false once its terminal is closed.
  bool ShowOutput() {
    bool open = true;
    char buffer[4096];
    for (std::size_t total = 0; total < kOutputPerTurn;) {
      const long n = child_.Read(buffer, sizeof buffer);
      if (n == PtyProcess::kWouldBlock) break;
      if (n == PtyProcess::kClosed) {
        open = false;
        break;
      }
      terminal_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      total += static_cast<std::size_t>(n);
      frames_.Changed();
    }
    ShowFrameIfDue();
    return open;
  }

  void ShowFrameIfDue() {
    if (!frames_.Due(FramePacer::Clock::now())) return;
    terminal_.CopyChangesTo(screen_);
    screen_.Flush();
  }

  // The child has ended while something else keeps its terminal open.
  void ShowLastOutput() {
    pollfd fd{child_.master(), POLLIN, 0};
    for (int turn = 0; turn < kLastOutputTurns && poll(&fd, 1, kLastOutputMs) > 0; ++turn) {
      if (!ShowOutput()) return;
    }
  }

  PtyProcess& child_;
  PcScreen& screen_;
  ByteSource& keys_;
  const std::function<bool()>& unseen_;
  EmulatedTerminal terminal_;
  FramePacer frames_;
  std::string toChild_;  // keys and terminal replies the terminal has not taken yet
};

}  // namespace

Word PtyChildConsole::Run(const std::vector<std::string>& argv) {
  PtyProcess child;
  if (const Word error = child.Start(argv, ChildEnvironment(terminalArea_), RowsOf(terminalArea_),
                                     ColsOf(terminalArea_));
      error != 0) {
    return error;
  }
  {
    Conversation conversation(child, screen_, keys_, terminalArea_, unseen_);
    conversation.Run();
  }
  keys_.ChildEnded();
  return StatusOfEndedChild(child.Finish());
}

}  // namespace platform
