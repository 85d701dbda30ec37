// The emulated terminal on arbitrary child output: the PC screen it is copied to always shows
// exactly the terminal's cells (no change is missed, however the output is split over reads and
// copies), the cursor stays on the screen, and a child that ends leaves no screen of its own.
// (How the output is split may change what it draws: libvterm reads a broken UTF-8 sequence cut
// by a read differently from a whole one.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exec/emulated_terminal.h"
#include "platform/video/pc_screen.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using platform::Byte;
using platform::Cell;
using platform::EmulatedTerminal;
using platform::kScreenCols;
using platform::kScreenRows;
using platform::PcScreen;
using platform::ScreenCells;

// A screen unlike anything the child draws, so that a cell it changed but did not report shows.
ScreenCells GivenScreen() {
  ScreenCells cells;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      cells[row][col] = Cell{static_cast<Byte>('a' + (row + col) % 26),
                             static_cast<Byte>(0x10 + (row * 7 + col) % 0xE0)};
    }
  }
  return cells;
}

void CheckCopied(const EmulatedTerminal& terminal, const PcScreen& screen) {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      FUZZ_CHECK(screen.cell(row, col) == terminal.CellAt(row, col));
    }
  }
  FUZZ_CHECK(screen.cursorRow() >= 0 && screen.cursorRow() < kScreenRows);
  FUZZ_CHECK(screen.cursorCol() >= 0 && screen.cursorCol() < kScreenCols);
}

// Runs the output through a terminal, copying after every read of `readSize` bytes.
void Run(std::string_view output, std::size_t readSize) {
  const ScreenCells given = GivenScreen();
  PcScreen screen;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) screen.SetCell(row, col, given[row][col]);
  }
  EmulatedTerminal terminal(given, 12, 40);
  // Answers to the output's queries are made as for a child, and go nowhere.
  terminal.SetReplySink([](std::string_view) {});
  for (std::size_t at = 0; at < output.size(); at += readSize) {
    terminal.Feed(output.substr(at, readSize));
    terminal.CopyChangesTo(screen);
    CheckCopied(terminal, screen);
  }
  terminal.ChildEnded();
  FUZZ_CHECK(!terminal.onAlternateScreen());
  terminal.CopyChangesTo(screen);
  CheckCopied(terminal, screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input input{fuzzing::Bytes(data, size)};
  const std::size_t readSize = 4 + input.Take() % 124;
  Run(input.rest, readSize);
  return 0;
}
