// The keyboard: bytes from the terminal (or a script of them) decoded into PC keys.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/core/pc.h"

namespace platform {

// Where key bytes come from. Read waits up to timeoutMs (-1: no limit) for key bytes, or for
// extraFd (when >= 0) to become readable; a child program's output is waited for this way.
class ByteSource {
 public:
  struct Result {
    std::size_t bytes = 0;    // key bytes placed in the buffer
    bool extraReady = false;  // extraFd is readable
    bool ended = false;       // no more key bytes will ever come
  };
  virtual ~ByteSource() = default;
  virtual Result Read(Byte* buffer, std::size_t capacity, int timeoutMs, int extraFd) = 0;
  // A child program that was given the keys has ended.
  virtual void ChildEnded() {}
};

// Reads a file descriptor: the terminal, or a redirected standard input. When onEvent is set,
// eventFd is watched too and onEvent runs when it becomes readable (a resize, a continue).
class FdByteSource : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  void WatchEvents(int eventFd, std::function<void()> onEvent);
  Result Read(Byte* buffer, std::size_t capacity, int timeoutMs, int extraFd) override;
  // The errno of the failed read (or poll) that ended the keys; 0 while they go on or when they
  // reached their end.
  int readError() const { return readError_; }

  int fd() const { return fd_; }
  // Bytes someone else read from fd that are keys after all (typed while the terminal was asked
  // something): Read hands them out, in order, before anything more from fd.
  void PutBack(std::string_view bytes);

 private:
  int fd_;
  int readError_ = 0;
  std::string putBack_;
  std::size_t putBackTaken_ = 0;  // of putBack_, already handed out
  int eventFd_ = -1;
  std::function<void()> onEvent_;
};

// The headless twin: a script of key bytes. Hold() marks where bytes stop going to a child
// program until it has ended, so a test can type into a shell and then answer the program.
// Pause() marks where the typist stops for longer than the Esc timeout, so that an Esc before it
// is the Esc key and not Alt with the key after it.
class ScriptedByteSource : public ByteSource {
 public:
  ScriptedByteSource& Keys(std::string_view bytes);
  ScriptedByteSource& Hold();
  ScriptedByteSource& Pause();
  Result Read(Byte* buffer, std::size_t capacity, int timeoutMs, int extraFd) override;
  void ChildEnded() override;
  // No key byte is left (holds not counted).
  bool exhausted() const;

 private:
  struct Chunk {
    std::string bytes;
    bool hold = false;
    bool pause = false;
  };
  std::deque<Chunk> chunks_;
};

// Thrown when a headless program waits for a key its script does not have: a test fails at once
// instead of hanging.
struct ScriptExhausted {};

class Keyboard {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr int kEscapeTimeoutMs = 50;

  explicit Keyboard(ByteSource* source, bool headless) : source_(source), headless_(headless) {}

  // The next key, waiting as long as it takes. Ctrl-C ends the program (exit code 6); so does the
  // end of the key input. While `unseen` says the user cannot see the screen, keys are read and
  // dropped, Ctrl-C excepted: those that arrive then, wherever they are taken (here, or by
  // BreakTyped during long work), and those still waiting when a key is read then.
  PcKey ReadKey();

  // Drops every key typed so far and then shows the screen as it is now, so that only keys typed
  // while a question is in sight answer it. A Ctrl-C among them ends the program. A headless
  // program's script is typed at its key waits, so nothing of it is dropped.
  void DropTypeAhead();

  // Takes what has been typed meanwhile, without waiting; true when a Ctrl-C is among the keys
  // not read yet. The other keys stay for ReadKey. A headless program's script is only read at
  // its key waits.
  bool BreakTyped();

  // Waits until fd can be read (or has ended), taking what is typed meanwhile as BreakTyped
  // does; true, at once, when a Ctrl-C is among the keys not read yet. A headless program's
  // script, or a key input that has ended, is not waited on: then only fd is.
  bool BreakTypedBefore(int fd);

  // Tells the keyboard when the user cannot see the screen (none: always seen).
  void DropKeysWhile(std::function<bool()> unseen) { unseen_ = std::move(unseen); }

  ByteSource& source() { return *source_; }

 private:
  // The next decoded key, whoever sees the screen.
  PcKey NextKey();
  void Decode(const Byte* bytes, std::size_t count);
  // Adds decoded keys to those not read yet, unless the user cannot see the screen.
  void Queue(const std::vector<PcKey>& decoded);
  bool Unseen() const { return unseen_ && unseen_(); }
  bool BreakQueued() const;

  ByteSource* source_;
  bool headless_;
  KeyDecoder decoder_;
  std::deque<PcKey> keys_;
  std::function<bool()> unseen_;
};

Keyboard& TheKeyboard();
void InstallKeyboard(Keyboard* keyboard);
// The installed keyboard's BreakTyped; false when none is installed.
bool BreakTypedMeanwhile();
// The installed keyboard's BreakTypedBefore(fd); without one, only fd is waited for.
bool BreakTypedBefore(int fd);

}  // namespace platform
