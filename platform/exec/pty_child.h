// zankit's child programs: each runs on a pseudo-terminal that is a rectangle of the PC screen,
// whose output a terminal emulator turns back into the PC screen there, so the child draws into
// the screen as it stands, where the cursor stands, and the program's next text continues where
// the child left the cursor. Nothing outside the rectangle is touched.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/exec/loader.h"
#include "platform/video/pc_screen.h"

namespace platform {

class PtyChildConsole : public ChildConsole {
 public:
  // screen: the PC screen the child draws into, on `terminalArea` of it; keys: where the
  // keyboard's bytes come from, which go to the child raw while it runs (Ctrl-C included).
  // Neither is owned.
  PtyChildConsole(PcScreen& screen, ByteSource& keys, Rect terminalArea)
      : screen_(screen), keys_(keys), terminalArea_(terminalArea) {}

  // Tells the console when the user cannot see the screen (none: always seen). Keys typed then
  // are dropped instead of reaching the child, and Ctrl-C ends the program, as at a key wait.
  void DropKeysWhile(std::function<bool()> unseen) { unseen_ = std::move(unseen); }

  // The child gets the program's environment with TERM set for the emulator, and its terminal's
  // size wherever the environment states one.
  Word Run(const std::vector<std::string>& argv) override;

 private:
  PcScreen& screen_;
  ByteSource& keys_;
  Rect terminalArea_;
  std::function<bool()> unseen_;
};

}  // namespace platform
