// The terminal a child program of zankit writes to: a rectangle of the PC screen. libvterm
// interprets the child's output, and what it draws lands in PC screen cells of its own, in the 16
// PC colours and code page 437, from where what changed is copied to the rectangle's place on the
// PC screen. Nothing outside the rectangle is ever drawn, cleared or scrolled.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/pc.h"
#include "platform/video/pc_screen.h"

struct VTerm;
struct VTermState;

namespace platform {

class EmulatedTerminal {
 public:
  // The terminal is `area` of the PC screen, as many rows and columns as it has. It starts out
  // showing what `cells` hold there, with its cursor at (cursorRow, cursorCol) of the PC screen,
  // moved onto the area's nearest cell when it lies outside: the child draws into the screen as it
  // stands, where the cursor stands.
  EmulatedTerminal(const ScreenCells& cells, int cursorRow, int cursorCol, Rect area = kFullScreen);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  // Receives the terminal's answers to the child's queries (cursor reports, device attributes),
  // which belong on the child's input.
  void SetReplySink(std::function<void(std::string_view)> sink) { replySink_ = std::move(sink); }

  // Interprets bytes the child wrote. Parameters of a control sequence beyond the 16th are
  // dropped, as terminals ignore them (libvterm would write past its own array).
  void Feed(std::string_view bytes);

  // Copies the cells that changed since the last call, and the cursor, to the area's place on the
  // screen; bells the child rang sound there.
  void CopyChangesTo(PcScreen& screen);

  // The child has ended. A screen of its own that it did not leave (killed, or careless) is left,
  // as a terminal's reset would: the screen as it stood when the child took its own comes back,
  // with the cursor where it was then. A cursor left waiting to wrap, behind a character written
  // in the last column, goes on to the start of the next line, scrolling at the bottom, as the
  // PC's cursor does at once: the program's text follows the child's, never over its last
  // character. CopyChangesTo shows it.
  void ChildEnded();
  bool onAlternateScreen() const { return alternateScreen_; }

  // The terminal's size, and its cells and cursor, counted from its own top-left corner.
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Cell CellAt(int row, int col) const;
  int cursorRow() const;
  int cursorCol() const;

 private:
  friend struct TerminalCallbacks;

  using Row = std::array<Cell, kScreenCols>;
  // One of the child's two screens, of rows_ x cols_ of the cells kept. Its rows are kept in an
  // order of their own, so that a scroll of whole rows reorders them instead of moving their
  // cells.
  struct Cells {
    std::array<Row, kScreenRows> rows;
    std::array<std::bitset<kScreenCols>, kScreenRows> guarded;  // DECSCA: kept by DECSED/DECSEL
    std::array<std::uint8_t, kScreenRows> order;                // screen row -> index in rows
  };

  void MarkRows(int top, int bottom);
  // The child's drawing, as libvterm's state layer hands it over.
  void PutGlyph(const std::uint32_t* chars, int width, bool guarded, int row, int col);
  bool ScrollRows(int top, int bottom, int left, int right, int downward, int rightward);
  void MoveCells(int destTop, int destLeft, int srcTop, int srcLeft, int height, int width);
  void Erase(int top, int bottom, int left, int right, bool selective);
  void SwitchScreen(bool alternate);
  void Interpret(std::string_view bytes);

  // Where the child's output stands in a control sequence, for the parameter limit, the screen
  // alignment test (ESC # 8), the repeat of the last character (CSI b) and the control strings
  // (DCS, OSC, SOS, PM, APC), which are dropped whole: the PC screen needs none of them, and
  // libvterm 0.1.4 reads past its input on a NUL after an ESC in a DCS or OSC string and crashes
  // on a DCS status request it does not know.
  enum class Sequence : std::uint8_t {
    kNone,
    kEscape,
    kEscapeIntermediate,
    kEscapeHash,
    kParameters,
    kTooMany,
    kString,
  };
  Sequence sequence_ = Sequence::kNone;
  int separators_ = 0;
  // The width of the last character the child wrote as text, which CSI b repeats. libvterm's
  // repeat loops for ever on a width below 1 (nothing written yet, a lone combining character,
  // a C1 control written as UTF-8), so such a repeat is cancelled before it reaches libvterm.
  // The alignment test's E's are not text.
  int lastTextWidth_ = 0;
  bool countsAsText_ = true;

  struct VTermFree {
    void operator()(VTerm* vt) const;
  };
  Rect area_;
  int rows_;
  int cols_;
  std::unique_ptr<VTerm, VTermFree> vt_;
  VTermState* state_ = nullptr;
  Cells primary_{};
  Cells alternate_{};
  Cells* active_ = &primary_;
  std::array<std::bitset<kScreenCols>, kScreenRows> changed_{};
  // The pen the child draws and erases with: its colours already among the PC's 16, and the
  // attribute they make.
  struct Pen {
    Byte fg = 0x07;
    Byte bg = 0x00;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
  };
  Pen pen_;
  Byte penAttr_ = kNormalAttribute;
  Row blankRow_{};              // blank cells in the pen's colours
  bool reverseScreen_ = false;  // DECSCNM: every cell shows in reverse
  int bells_ = 0;
  bool alternateScreen_ = false;
  // Where a character written after the child's end lands, which the cursor shows from then on;
  // row -1 until then. Found by writing one that is not drawn (see ChildEnded).
  bool probing_ = false;
  int probedRow_ = -1;
  int probedCol_ = -1;
  std::function<void(std::string_view)> replySink_;
};

}  // namespace platform
