// The streams standard input and output are redirected to: the InOut operations read and write
// through them; the file redirections behind them are in platform/files/redirection.h.
#pragma once

#include <string_view>

namespace platform {

class RedirectedInput {
 public:
  virtual ~RedirectedInput() = default;
  // The next character with the text-file translations: a line end arrives as 1EH, the end of
  // the text as 1AH. Reads on when what the input holds is used up, and may wait for it.
  virtual char ReadChar() = 0;

  // What ReadText takes at once: text characters as ReadChar would give them, none of them a
  // line end or the end of the text. A NUL among them is always the first: a run is cut in front
  // of each NUL, where what a statement shows ends.
  struct Text {
    std::string_view characters;
    bool lineEnded = false;  // the line end behind them is taken as well
  };
  // A run of the characters up to the next line end, and that line end, out of what the input
  // has read already: it never reads on and never waits. The characters are valid until the next
  // read. Nothing taken (no characters, no line end): the next character must come through
  // ReadChar, as the end of the text (1AH) always does, and everything of an input that keeps
  // nothing read ahead.
  virtual Text ReadText() { return {}; }
};

class RedirectedOutput {
 public:
  virtual ~RedirectedOutput() = default;
  // The bytes exactly as they are, a NUL among them included.
  virtual void Write(std::string_view bytes) = 0;
};

// What WriteLn puts into the redirected output.
constexpr std::string_view kRedirectedLineEnd = "\r\n";

// Null when not redirected. Owned by the redirection operations.
RedirectedInput* CurrentInputRedirection();
RedirectedOutput* CurrentOutputRedirection();
void SetInputRedirection(RedirectedInput* input);
void SetOutputRedirection(RedirectedOutput* output);

}  // namespace platform
