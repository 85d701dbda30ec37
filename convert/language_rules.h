// The two rules that one language each has besides its template.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zankit {

// Tiny Pascal: every 15 text characters, counted across line ends, go out as a write statement of
// their own, so the line buffer never holds more than 15 and a line of any length fits.
constexpr std::size_t kPieceLength = 15;
constexpr std::string_view kPiecePrefix = "write('";
constexpr std::string_view kPieceSuffix = "');";

// GW-BASIC: the numbers 10, 20, 30, ... right-aligned in 5 columns, one in front of each line
// statement. They go on past 65535, so that no two lines of a long text share a number; a number
// longer than the field is never cut.
class LineNumbers {
 public:
  LineNumbers() { Format(); }
  // The current number in its field.
  std::string_view Field() const { return {field_.data() + start_, field_.size() - start_}; }
  // On to the next number, after a line statement.
  void Next() {
    number_ += 10;
    Format();
  }

 private:
  // Written from the back: the digits, then blanks in front of them up to the width.
  void Format() {
    std::size_t at = field_.size();
    for (std::uint64_t rest = number_; rest != 0; rest /= 10) {  // never 0: from 10 up
      field_[--at] = static_cast<char>('0' + rest % 10);
    }
    for (; at > field_.size() - kWidth; --at) field_[at - 1] = ' ';
    start_ = at;
  }

  static constexpr std::size_t kWidth = 5;
  std::uint64_t number_ = 10;
  std::array<char, 20> field_{};  // 20: the digits of the largest number
  std::size_t start_ = 0;
};

}  // namespace zankit
