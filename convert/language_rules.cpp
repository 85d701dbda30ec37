#include "convert/language_rules.h"

namespace zankit {

// Written from the back: the digits, then blanks in front of them up to the width.
void LineNumbers::Format() {
  std::size_t at = field_.size();
  std::uint64_t rest = number_;
  do {
    field_[--at] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  const std::size_t widthStart = field_.size() - kWidth;
  while (at > widthStart) field_[--at] = ' ';
  start_ = at;
}

}  // namespace zankit
