// The terminal a child program of zankit writes to: libvterm interprets its output, and what it
// draws comes back as PC screen cells in the 16 PC colours and code page 437.
#pragma once

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/pc.h"
#include "platform/video/screen_display.h"

struct VTerm;
struct VTermScreen;

namespace platform {

class EmulatedTerminal {
 public:
  // Starts out showing `cells` with its cursor at (cursorRow, cursorCol): the child draws into the
  // screen as it stands, where the cursor stands.
  EmulatedTerminal(const ScreenCells& cells, int cursorRow, int cursorCol);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  // Receives the terminal's answers to the child's queries (cursor reports, device attributes),
  // which belong on the child's input.
  void SetReplySink(std::function<void(std::string_view)> sink) { replySink_ = std::move(sink); }

  // Interprets bytes the child wrote.
  void Feed(std::string_view bytes);

  // Copies the cells that changed since the last call, and the cursor, into the screen; bells
  // the child rang sound there.
  void CopyChangesTo(ScreenDisplay& screen);

  // The child has ended. A screen of its own that it did not leave (killed, or careless) is left,
  // as a terminal's reset would: the screen as it stood when the child took its own comes back,
  // with the cursor where it was then. CopyChangesTo shows it.
  void ChildEnded();
  bool onAlternateScreen() const { return alternateScreen_; }

  Cell CellAt(int row, int col) const;
  int cursorRow() const;
  int cursorCol() const;

 private:
  friend struct TerminalCallbacks;

  struct VTermFree {
    void operator()(VTerm* vt) const;
  };
  std::unique_ptr<VTerm, VTermFree> vt_;
  VTermScreen* screen_ = nullptr;
  std::array<std::bitset<kScreenCols>, kScreenRows> changed_{};
  int bells_ = 0;
  bool alternateScreen_ = false;
  std::function<void(std::string_view)> replySink_;
};

}  // namespace platform
