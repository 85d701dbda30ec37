// What the line editors show on the emulated screen, and the checks all of them share.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/pc.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_console.h"

namespace fuzzing {

// The row the editors are tried on; nothing else on the screen may change.
constexpr int kEditRow = 12;

// Puts the cursor at the start of an empty edit row.
inline void StartEdit(LineRecordingScreen& screen, int column) {
  for (int col = 0; col < platform::kScreenCols; ++col) screen.SetCell(kEditRow, col, {});
  screen.SetCursor(kEditRow, column);
}

// The word shown from `column` up to the cursor, checked to be at most `capacity` characters of
// a word (no blank, no control character) with nothing but blanks around it on the row.
inline std::string ShownWord(const LineRecordingScreen& screen, int column, std::size_t capacity) {
  FUZZ_CHECK(screen.cursorRow() == kEditRow);
  FUZZ_CHECK(screen.cursorCol() >= column);
  const std::size_t length = static_cast<std::size_t>(screen.cursorCol() - column);
  FUZZ_CHECK(length <= capacity);
  const std::string word = screen.Text(kEditRow, column, static_cast<int>(length));
  for (char ch : word) {
    const auto byte = static_cast<platform::Byte>(ch);
    FUZZ_CHECK(byte > ' ' && byte != platform::kDelete);
  }
  for (int col = 0; col < platform::kScreenCols; ++col) {
    if (col >= column && col < screen.cursorCol()) continue;
    FUZZ_CHECK(screen.cell(kEditRow, col) == platform::Cell{});
  }
  return word;
}

// Every other row as blank as it started.
inline void CheckOtherRowsBlank(const LineRecordingScreen& screen) {
  for (int row = 0; row < platform::kScreenRows; ++row) {
    if (row == kEditRow) continue;
    for (int col = 0; col < platform::kScreenCols; ++col) {
      FUZZ_CHECK(screen.cell(row, col) == platform::Cell{});
    }
  }
}

}  // namespace fuzzing
