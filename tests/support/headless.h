// The headless twin of the platform: a scripted keyboard and an in-memory screen.
#pragma once

#include <functional>
#include <string>

#include "platform/console/keyboard.h"
#include "platform/exec/pty_child.h"
#include "platform/video/pc_screen.h"

namespace testing_support {

// A fresh program state for one test: screen blank in 07H, no window, TextAttribute 07H, nothing
// redirected. Keys come from the script; a wait for a key the script lacks throws
// platform::ScriptExhausted, failing the test at once.
class Headless {
 public:
  Headless();
  ~Headless();

  platform::ScriptedByteSource keys;
  platform::PcScreen screen;

  // Runs a program body as the program's main would; returns its exit code.
  int Run(const std::function<void()>& body);

  // Characters (code page 437 bytes) of a row, or of len cells from (row, col).
  std::string Row(int row) const;
  std::string Text(int row, int col, int len) const;
  platform::Byte Char(int row, int col) const { return screen.cell(row, col).ch; }
  platform::Byte Attr(int row, int col) const { return screen.cell(row, col).attr; }
  // The whole screen, one line a row, for failure messages.
  std::string Dump() const;

 private:
  platform::Keyboard keyboard_;
  // Child programs run for real on a pseudo-terminal (a test types into them with keys scripted
  // before a Hold()) and draw into `screen`, inside the full-screen main window's frame.
  platform::PtyChildConsole childConsole_;
};

}  // namespace testing_support
