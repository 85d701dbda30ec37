// The streams standard input and output are redirected to: the InOut operations read and write
// through them; the file redirections behind them are in platform/files/redirection.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform {

class RedirectedInput {
 public:
  virtual ~RedirectedInput() = default;
  // The next character with the text-file translations: a line end arrives as 1EH, the end of
  // the text as 1AH.
  virtual char ReadChar() = 0;
  // Copies up to `capacity` of the next characters at once, as long as ReadChar would give them
  // unchanged and none is a line end or the end of the text, and then reads the line end or the
  // end of the text right behind such a run as well (so a line costs one call, not three).
  struct Run {
    std::size_t length = 0;
    char end = 0;  // 1EH or 1AH as ReadChar would have given it; 0 when the run ended otherwise
  };
  // Without runs (the default), every character comes through ReadChar.
  virtual Run ReadRunToEnd(char* /*into*/, std::size_t /*capacity*/) { return {}; }
};

class RedirectedOutput {
 public:
  virtual ~RedirectedOutput() = default;
  // The bytes exactly as they are, a NUL among them included.
  virtual void Write(std::string_view bytes) = 0;

  // As Write, but bytes that fit into the output's buffer are copied there at once: a writer of
  // many short texts pays no call through the table for each.
  void Put(std::string_view bytes) {
    char* const at = free_.load(std::memory_order_relaxed);
    if (bytes.size() <= static_cast<std::size_t>(limit_ - at)) {
      if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
      Filled(at + bytes.size());
      return;
    }
    Write(bytes);
  }

 protected:
  // The bytes up to `end` are in the buffer. The handler of an ending signal writes out what is
  // buffered, so it must see the bytes before it sees them counted.
  void Filled(char* end) {
    std::atomic_signal_fence(std::memory_order_release);
    free_.store(end, std::memory_order_relaxed);
  }

  // The unused part of the buffer, kept by an output that has one; Put leaves bytes there.
  std::atomic<char*> free_ = nullptr;
  char* limit_ = nullptr;
};

// What WriteLn puts into the redirected output.
constexpr std::string_view kRedirectedLineEnd = "\r\n";

// Null when not redirected. Owned by the redirection operations.
RedirectedInput* CurrentInputRedirection();
RedirectedOutput* CurrentOutputRedirection();
void SetInputRedirection(RedirectedInput* input);
void SetOutputRedirection(RedirectedOutput* output);

}  // namespace platform
