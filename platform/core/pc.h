// The PC world in a few plain types: bytes, words, screen cells and geometry.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

using Byte = std::uint8_t;
using Word = std::uint16_t;

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

// Inside the programs a line end is the single character 1EH.
constexpr char kEndOfLine = 0x1E;
// The end of a redirected input file, and Ctrl-Z typed at the keyboard.
constexpr char kEndOfText = 0x1A;
constexpr char kEscape = 0x1B;
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
constexpr char kFormFeed = 0x0C;

constexpr Byte kNormalAttribute = 0x07;

// One character cell of the text screen: a code page 437 character and its attribute.
struct Cell {
  Byte ch = ' ';
  Byte attr = kNormalAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

using ScreenCells = std::array<std::array<Cell, kScreenCols>, kScreenRows>;

// An inclusive rectangle of rows and columns, 0-based from the top-left corner.
struct Rect {
  int top = 0;
  int left = 0;
  int bottom = kScreenRows - 1;
  int right = kScreenCols - 1;
  friend bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect kFullScreen{};

constexpr bool OnScreen(int row, int col) {
  return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
}

// The part of the rectangle on the screen; empty (top > bottom or left > right) when none is.
constexpr Rect ClipToScreen(Rect r) {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, kScreenRows - 1);
  r.right = std::min(r.right, kScreenCols - 1);
  return r;
}

// A string handed over as DOS keeps it ends at its first NUL.
constexpr std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace platform
