// ReadNumber on arbitrary key streams: never more than its 20 characters kept, and the number
// it returns is the one the word shown on the screen stands for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/inout.h"
#include "tests/fuzz/editor_checks.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_console.h"

namespace {

// A word of digits up to 65535 is that number; digits followed by anything else give the
// number but fail; anything else, a value above 65535 included, gives 0 and fails.
platform::NumberRead NumberOf(std::string_view word) {
  std::size_t digits = 0;
  std::uint32_t value = 0;
  while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') {
    value = value * 10 + static_cast<std::uint32_t>(word[digits] - '0');
    if (value > 0xFFFF) return {};
    ++digits;
  }
  return {static_cast<platform::Word>(value), digits > 0 && digits == word.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input input{fuzzing::Bytes(data, size)};
  constexpr std::size_t kCapacity = platform::kNumberWordLength;
  const int column = input.Take() % (platform::kScreenCols - static_cast<int>(kCapacity));
  fuzzing::LineRecordingScreen screen;
  const fuzzing::FuzzConsole console(input.rest, screen);
  for (;;) {
    fuzzing::StartEdit(screen, column);
    platform::NumberRead number;
    const bool ended =
        fuzzing::FuzzConsole::ReadUntilKeysEnd([&] { number = platform::ReadNumber(); });
    const std::string shown = fuzzing::ShownWord(screen, column, kCapacity);
    if (!ended) break;
    const platform::NumberRead expected = NumberOf(shown);
    FUZZ_CHECK(number.value == expected.value && number.done == expected.done);
  }
  fuzzing::CheckOtherRowsBlank(screen);
  return 0;
}
