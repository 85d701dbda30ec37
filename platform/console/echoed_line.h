// A line typed at the keyboard with echo in the current window, as the console's prompts read it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/console/key_decoder.h"
#include "platform/core/pc.h"

namespace platform {

struct EchoedLine {
  std::string text;
  bool escaped = false;  // Esc ended the line; what was typed is erased and the text empty
};

// Which keys end the line, and which are kept in it; by their ASCII code (0 for function and
// cursor keys).
struct LineKeys {
  bool (*ends)(Byte ascii);
  bool (*keeps)(Byte ascii);
};

// Reads keys into a text of at most `capacity` characters, echoing each one kept: Backspace
// erases the last, DEL all of them, Esc erases them and ends the line as escaped, a key that
// `keys.ends` accepts ends it. Any other key that `keys.keeps` accepts is kept while there is
// room; the rest do nothing. `first` is a key already read, taken before the keyboard's.
EchoedLine ReadEchoedLine(std::size_t capacity, LineKeys keys,
                          std::optional<PcKey> first = std::nullopt);

}  // namespace platform
