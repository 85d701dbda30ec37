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

  // A text written again and again, as Text.
  void Text(const platform::ChunkedText& text) {
    if (file_ != nullptr) {
      file_->Put(text);
    } else {
      platform::WriteString(text.text());
    }
  }

  // Texts each followed by kRedirectedLineEnd, put together beforehand so that they go to a file
  // in one copy; on the screen each line end is a WriteLn.
  void Lines(const platform::ChunkedText& lines) {
    if (file_ != nullptr) {
      file_->Put(lines);
    } else {
      ShowLines(lines.text());
    }
  }

  void LineEnd() {
    if (file_ != nullptr) {
      file_->Put(platform::kRedirectedLineEnd);
    } else {
      platform::WriteLn();
    }
  }

 private:
  static void ShowLines(std::string_view lines);

  platform::RedirectedOutput* file_;
};

}  // namespace zankit
