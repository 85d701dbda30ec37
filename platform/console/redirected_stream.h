// The streams standard input and output are redirected to: the InOut operations read and write
// through them; the file redirections behind them are in platform/files/redirection.h.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/pc.h"

namespace platform {

// The first place from `at` that holds a byte below 20H, or `end`: every line end, the end of
// the text and the NUL are such bytes, so one pass over a line finds all of them.
inline const char* NextControl(const char* at, const char* end) {
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  while (end - at >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // A byte is at most 1FH exactly when the unsigned minimum with 1FH is the byte itself.
    const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(chunk, highestControl), chunk);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(isControl));
    if (mask != 0) return at + std::countr_zero(mask);
    at += 16;
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    while (end - at >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t))) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      // The lowest byte flagged is the first one below 20H; higher flags may be false
      // positives (a borrow runs on), so only the lowest is used.
      const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighBits;
      if (control != 0) return at + std::countr_zero(control) / 8;
      at += sizeof word;
    }
  }
#endif
  while (at < end && static_cast<unsigned char>(*at) >= 0x20) ++at;
  return at;
}

class RedirectedInput {
 public:
  virtual ~RedirectedInput() = default;
  // The next character with the text-file translations: a line end arrives as 1EH, the end of
  // the text as 1AH.
  virtual char ReadChar() = 0;

  // What ReadText takes at once: text characters as ReadChar would give them, none of them a
  // line end or the end of the text, straight from the block that holds them. A NUL among them
  // is always the first: a run is cut in front of each NUL, where what a statement shows ends.
  struct Text {
    std::string_view characters;
    bool lineEnded = false;  // the line end behind them is taken as well
  };
  // The characters up to the next line end, and that line end, when both lie in the block being
  // read; otherwise the characters up to the block's end or the next NUL. Nothing taken (no
  // characters, no line end): the next character must come through ReadChar, as the end of the text
  // (1AH) always does, and everything of an input that reads no blocks. A line within a block costs
  // one scan, and this reads the next block when the last is used up.
  Text ReadText() {
    for (;;) {
      if (next_ == end_ && !NextBlock()) return {};
      if (!lfEndsNothing_) break;
      lfEndsNothing_ = false;
      if (*next_ == '\n') ++next_;  // the LF of a line end already given
    }
    const char* const start = next_;
    for (const char* at = start;; ++at) {
      at = NextControl(at, end_);
      if (at == end_ || *at == kEndOfText) {
        next_ = at;
        return {{start, at}, false};
      }
      const char byte = *at;
      if (byte == '\r' || byte == '\n' || byte == kEndOfLine) {
        next_ = at + 1;
        lfEndsNothing_ = byte != '\n';
        return {{start, at}, true};
      }
      if (byte == '\0' && at != start) {
        next_ = at;
        return {{start, at}, false};
      }
    }
  }

 protected:
  // Puts the next block of the input into [next_, end_); false when there is none (the end of
  // the text). Called once per block read, never per line.
  virtual bool NextBlock() { return false; }

  // The block's bytes not yet read, as the file holds them.
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool lfEndsNothing_ = false;  // a CR or 1EH came last: an LF now is part of its line end
};

// A short text that is written again and again (a statement's head or tail), kept with zeros
// behind it up to a whole number of chunks, so that it is copied in chunks of a fixed size: a copy
// the compiler makes in a few moves, where a copy of any size is a call.
class ChunkedText {
 public:
  static constexpr std::size_t kChunk = 32;

  // The texts one after the other; the storage is kept, so that a text assigned again costs no
  // allocation.
  void Assign(std::initializer_list<std::string_view> texts) {
    size_ = 0;
    for (std::string_view text : texts) size_ += text.size();
    bytes_.assign((size_ + kChunk - 1) / kChunk * kChunk, '\0');
    std::size_t at = 0;
    for (std::string_view text : texts) {
      if (!text.empty()) std::memcpy(bytes_.data() + at, text.data(), text.size());
      at += text.size();
    }
  }
  std::string_view text() const { return {bytes_.data(), size_}; }
  const char* chunks() const { return bytes_.data(); }
  std::size_t chunkedSize() const { return bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t size_ = 0;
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
  // As Put. Where the chunks fit into the buffer, the bytes behind the text are copied too, into
  // the buffer's unused part, which the next bytes put overwrite.
  void Put(const ChunkedText& text) {
    char* const at = free_.load(std::memory_order_relaxed);
    if (text.chunkedSize() <= static_cast<std::size_t>(limit_ - at)) {
      for (std::size_t i = 0; i < text.chunkedSize(); i += ChunkedText::kChunk)
        std::memcpy(at + i, text.chunks() + i, ChunkedText::kChunk);
      Filled(at + text.text().size());
      return;
    }
    Write(text.text());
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
