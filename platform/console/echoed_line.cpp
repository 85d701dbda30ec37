#include "platform/console/echoed_line.h"

#include "platform/console/keyboard.h"
#include "platform/video/display.h"

namespace platform {
namespace {

void Echo(char ch) {
  TheDisplay().WriteChar(static_cast<Byte>(ch));
}

void EraseEchoed(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    Echo(kBackspace);
    Echo(' ');
    Echo(kBackspace);
  }
  text.clear();
}

}  // namespace

EchoedLine ReadEchoedLine(std::size_t capacity, LineKeys keys, std::optional<PcKey> first) {
  EchoedLine line;
  std::string& text = line.text;
  for (;;) {
    const PcKey key = first ? *first : TheKeyboard().ReadKey();
    first.reset();
    const Byte ch = key.ascii;
    if (ch == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        Echo(kBackspace);
        Echo(' ');
        Echo(kBackspace);
      }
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
