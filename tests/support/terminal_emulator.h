// A real terminal emulator (libvterm) fed bytes, read cell by cell: what a user at an xterm would
// see of them.
#pragma once

#include <vterm.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Rows and columns count from 0. Out-of-range cells throw std::out_of_range, because reading past
// the screen is always a mistake in the test.
class TerminalEmulator {
 public:
  explicit TerminalEmulator(int rows = 25, int cols = 80);
  // The screen after these bytes.
  explicit TerminalEmulator(std::string_view bytes, int rows = 25, int cols = 80)
      : TerminalEmulator(rows, cols) {
    Feed(bytes);
  }
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  void Feed(std::string_view bytes);
  // Receives the terminal's answers to queries (cursor reports, device attributes). Called while
  // Feed runs.
  void SetReplySink(std::function<void(std::string_view)> sink) { replySink_ = std::move(sink); }
  void Resize(int rows, int cols);

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  // UTF-8 of all cols cells, trailing blanks kept; empty cells read as spaces.
  std::string RowText(int row) const;
  // Every row's RowText, top to bottom, for comparing whole screens.
  std::vector<std::string> ScreenRows() const;
  std::string Text(int row, int col, int len) const;
  // ' ' for an empty cell, U+0000 for the right half of a double-width character.
  char32_t CodePoint(int row, int col) const;
  // The palette index the bytes asked for (0-15 in ANSI order; 16-255 for the extended palette),
  // -1 for the terminal's default colour, -2 for a direct RGB colour.
  int Foreground(int row, int col) const;
  int Background(int row, int col) const;
  // A direct RGB colour as 0xRRGGBB; -1 for a palette or default colour.
  int ForegroundRgb(int row, int col) const;
  int BackgroundRgb(int row, int col) const;
  bool Bold(int row, int col) const;
  bool Blink(int row, int col) const;
  bool Reverse(int row, int col) const;
  // The whole cell, for what the readers above do not tell.
  VTermScreenCell CellAt(int row, int col) const;
  VTermPos Cursor() const;
  int CursorRow() const { return Cursor().row; }
  int CursorCol() const { return Cursor().col; }
  bool CursorVisible() const { return cursorVisible_; }

  // The whole screen, one numbered line a row, and the cursor, for failure messages.
  std::string Dump() const;

 private:
  struct VTermDeleter {
    void operator()(VTerm* vt) const;
  };
  static void OnOutput(const char* bytes, size_t len, void* user);
  void CheckCell(int row, int col) const;

  int rows_;
  int cols_;
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool cursorVisible_ = true;
  std::function<void(std::string_view)> replySink_;
};

}  // namespace testing_support
