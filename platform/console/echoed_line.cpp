/*
 * Collects a line key by key, keeping the text and its echo in step, until Esc or a key accepted
 * by the caller's test ends it.
 */
#include "platform/console/echoed_line.h"

#include "platform/console/keyboard.h"
#include "platform/video/display.h"

namespace platform {
namespace {

void Echo(char ch) {
  TheDisplay().WriteChar(static_cast<Byte>(ch));
}

// Needs a non-empty text. The blank overwrites the character between two steps back.
void EraseLast(std::string& text) {
  text.pop_back();
  Echo(kBackspace);
  Echo(' ');
  Echo(kBackspace);
}

void EraseEchoed(std::string& text) {
  while (!text.empty()) EraseLast(text);
}

}  // namespace

EchoedLine ReadEchoedLine(std::size_t capacity, LineKeys keys, std::optional<PcKey> first) {
  EchoedLine line;
  std::string& text = line.text;
  for (;;) {
    const PcKey key = first ? *first : TheKeyboard().ReadKey();
    first.reset();
    const Byte ch = key.ascii;
    // The editing keys are tested before keys.ends, so ReadWord's test, which accepts control
    // characters, does not end the word on them.
    if (ch == kBackspace) {
      if (!text.empty()) EraseLast(text);
    } else if (ch == kDelete) {
      EraseEchoed(text);
    } else if (ch == kEscape) {
      EraseEchoed(text);
      line.escaped = true;
      return line;
    } else if (keys.ends(ch)) {
      return line;
    } else if (keys.keeps(ch) && text.size() < capacity) {
      text.push_back(static_cast<char>(ch));
      Echo(static_cast<char>(ch));
    }
  }
}

}  // namespace platform
