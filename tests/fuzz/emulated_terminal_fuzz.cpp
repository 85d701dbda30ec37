// The emulated terminal on arbitrary child output, on the inside of a full-screen frame: the PC
// screen it is copied to always shows exactly the terminal's cells there (no change is missed,
// however the output is split over reads and copies) and nothing of the child's outside it, the
// cursor stays inside, and a child that ends leaves no screen of its own.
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
using platform::Rect;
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

constexpr Rect kInside{1, 1, kScreenRows - 2, kScreenCols - 2};

bool Inside(int row, int col) {
  return row >= kInside.top && row <= kInside.bottom && col >= kInside.left && col <= kInside.right;
}

void CheckCopied(const EmulatedTerminal& terminal, const PcScreen& screen,
                 const ScreenCells& given) {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      FUZZ_CHECK(screen.cell(row, col) ==
                 (Inside(row, col) ? terminal.CellAt(row - kInside.top, col - kInside.left)
                                   : given[row][col]));
    }
  }
  FUZZ_CHECK(Inside(screen.cursorRow(), screen.cursorCol()));
}

// Runs the output through a terminal, copying after every read of `readSize` bytes.
void Run(std::string_view output, std::size_t readSize) {
  const ScreenCells given = GivenScreen();
  PcScreen screen;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) screen.SetCell(row, col, given[row][col]);
  }
  EmulatedTerminal terminal(given, 12, 40, kInside);
  // Answers to the output's queries are made as for a child, and go nowhere.
  terminal.SetReplySink([](std::string_view) {});
  for (std::size_t at = 0; at < output.size(); at += readSize) {
    terminal.Feed(output.substr(at, readSize));
    terminal.CopyChangesTo(screen);
    CheckCopied(terminal, screen, given);
  }
  terminal.ChildEnded();
  FUZZ_CHECK(!terminal.onAlternateScreen());
  terminal.CopyChangesTo(screen);
  CheckCopied(terminal, screen, given);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input input{fuzzing::Bytes(data, size)};
  const std::size_t readSize = 4 + input.Take() % 124;
  Run(input.rest, readSize);
  return 0;
}
