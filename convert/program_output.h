// Where the program being written goes.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/console/inout.h"
#include "platform/files/redirection.h"

namespace zankit {

// Into the redirected output file's buffer directly, without a call per text; when output stays
// on the screen (Esc at "out> ") through WriteString and WriteLn. A line statement is several
// short texts, so this is what a conversion's speed mostly depends on.
class ProgramOutput {
 public:
  // To where standard output goes now.
  ProgramOutput() : file_(platform::CurrentOutputRedirection()) {}

  // A text without NUL (what a NUL cuts is cut before).
  void Text(std::string_view text) {
    if (file_ != nullptr) {
      file_->Put(text);
    } else {
      platform::WriteString(text);
    }
  }

  // Room in the output file's buffer for `size` bytes put together in place and then handed over
  // with Commit; null when the output is on the screen or they do not fit (use Text, LineEnd).
  char* Reserve(std::size_t size) { return file_ != nullptr ? file_->Reserve(size) : nullptr; }
  void Commit(char* end) { file_->Commit(end); }

  void LineEnd() {
    if (file_ != nullptr) {
      file_->Put(platform::kRedirectedLineEnd);
    } else {
      platform::WriteLn();
    }
  }

 private:
  platform::RedirectedOutput* file_;
};

}  // namespace zankit
