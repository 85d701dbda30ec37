// ReadWord on arbitrary key streams: never more than its capacity kept, and the word it returns
// is the one shown on the screen, word after word until the keys run out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console/inout.h"
#include "tests/fuzz/editor_checks.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input input{fuzzing::Bytes(data, size)};
  // The word stays on its row, as the programs' prompts leave room for it.
  const std::size_t capacity = input.Take() % platform::kScreenCols;
  const int column = input.Take() % (platform::kScreenCols - static_cast<int>(capacity));
  fuzzing::LineRecordingScreen screen;
  const fuzzing::FuzzConsole console(input.rest, screen);
  for (;;) {
    fuzzing::StartEdit(screen, column);
    std::string word;
    const bool ended =
        fuzzing::FuzzConsole::ReadUntilKeysEnd([&] { word = platform::ReadWord(capacity); });
    const std::string shown = fuzzing::ShownWord(screen, column, capacity);
    if (!ended) break;
    FUZZ_CHECK(word == shown);
  }
  fuzzing::CheckOtherRowsBlank(screen);
  return 0;
}
