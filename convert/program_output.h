// Where the program being written goes.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/console/inout.h"
#include "platform/console/redirected_stream.h"

namespace zankit {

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

// The program's texts, gathered into a batch that goes to the redirected output in one Write; when
// output stays on the screen (Esc at "out> ") through WriteString and WriteLn. A line statement is
// several short texts, so a conversion's speed mostly depends on what one text costs here: a copy.
// The batch goes out when it is full, at Flush, and at the end of the program.
class ProgramOutput {
 public:
  // To where standard output goes now.
  ProgramOutput() : file_(platform::CurrentOutputRedirection()) {}
  ProgramOutput(const ProgramOutput&) = delete;
  ProgramOutput& operator=(const ProgramOutput&) = delete;

  // A text without NUL (what a NUL cuts is cut before).
  void Text(std::string_view text) {
    if (file_ == nullptr) {
      platform::WriteString(text);
    } else if (text.size() <= Room() || MadeRoom(text)) {
      if (!text.empty()) std::memcpy(free_, text.data(), text.size());
      free_ += text.size();
    }
  }

  // A text written again and again, as Text.
  void Text(const ChunkedText& text) {
    if (file_ == nullptr) {
      platform::WriteString(text.text());
    } else {
      Put(text);
    }
  }

  // Texts each followed by kRedirectedLineEnd, put together beforehand so that they go into the
  // batch in one copy; on the screen each line end is a WriteLn.
  void Lines(const ChunkedText& lines) {
    if (file_ == nullptr) {
      ShowLines(lines.text());
    } else {
      Put(lines);
    }
  }

  void LineEnd() {
    if (file_ == nullptr) {
      platform::WriteLn();
    } else {
      Text(platform::kRedirectedLineEnd);
    }
  }

  // What is gathered goes to the output now: before every read that may wait or end the program,
  // so that the output has all that was converted from what was read.
  void Flush() {
    if (free_ == batch_) return;
    const std::string_view gathered(batch_, static_cast<std::size_t>(free_ - batch_));
    free_ = batch_;
    file_->Write(gathered);
  }

 private:
  static constexpr std::size_t kBatch = 8 * 1024;

  std::size_t Room() const { return static_cast<std::size_t>(batch_ + kBatch - free_); }

  // The batch goes out to make room for `text`; false when the text is larger than a batch and
  // has gone out on its own.
  bool MadeRoom(std::string_view text) {
    Flush();
    if (text.size() <= kBatch) return true;
    file_->Write(text);
    return false;
  }

  // Where the chunks fit, the bytes behind the text are copied too, into the batch's unused part,
  // which the next text overwrites.
  void Put(const ChunkedText& text) {
    if (text.chunkedSize() > Room()) {
      Flush();
      if (text.chunkedSize() > kBatch) {
        file_->Write(text.text());
        return;
      }
    }
    for (std::size_t i = 0; i < text.chunkedSize(); i += ChunkedText::kChunk)
      std::memcpy(free_ + i, text.chunks() + i, ChunkedText::kChunk);
    free_ += text.text().size();
  }

  static void ShowLines(std::string_view lines);

  platform::RedirectedOutput* file_;
  char batch_[kBatch];
  char* free_ = batch_;
};

}  // namespace zankit
