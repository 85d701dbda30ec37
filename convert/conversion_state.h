// The state of one conversion, from the language menu to the closing of input and output.
#pragma once

#include <array>
#include <cstddef>

#include "platform/core/pc.h"

namespace zankit {

// The line buffer's places: the text characters and the NUL behind the last of them.
constexpr std::size_t kLineBufferSize = 180;
constexpr std::size_t kLineBufferCapacity = kLineBufferSize - 1;

struct ConversionState {
  platform::Word languageChoice = 0;  // the language menu's item, 0 after Esc
  char ch = 0;                        // the character ReadChar gave last
  // The current line's characters read and not yet written, NUL-terminated. A line longer than
  // the buffer is written out each time the buffer fills, so lines of any length convert whole.
  std::array<char, kLineBufferSize> lineBuffer{};
  platform::Word lineLength = 0;   // characters in lineBuffer
  platform::Word pieceLength = 0;  // Tiny Pascal: characters since the last piece
  bool lineHasText = false;        // a text character came since the last line end
  bool statementStarted = false;   // the prefix of the current line statement is written
  bool statementCut = false;       // a NUL ended what is written of the current statement
};

}  // namespace zankit
