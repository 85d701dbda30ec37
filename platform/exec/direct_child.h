// cymbrel's child programs: they run on the user's terminal itself, as DOS hands a child the
// console it has, while the program waits.
#pragma once

#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/exec/loader.h"
#include "platform/video/tty.h"

namespace platform {

class DirectChild : public ChildConsole {
 public:
  // keys: the session holding the terminal the keys come from, or null when the keys are
  // redirected (not owned). terminalFd: the user's terminal, or -1 when there is none; its
  // foreground process group is taken back after the child if the child kept it. keyBytes: where
  // the keyboard reads that terminal's keys, or null (not owned); with it and keys, when
  // terminalFd is that same terminal, an origin mode the child left on is turned off after it.
  DirectChild(TtySession* keys, int terminalFd, FdByteSource* keyBytes = nullptr)
      : keys_(keys), terminalFd_(terminalFd), keyBytes_(keyBytes) {}

  // The child inherits the program's standard input, output and error and its environment. While
  // it runs, the terminal has the modes it had before the program started, and the interrupt and
  // quit keys typed at it reach the child alone, as with system().
  Word Run(const std::vector<std::string>& argv) override;

 private:
  TtySession* keys_;
  int terminalFd_;
  FdByteSource* keyBytes_;
};

}  // namespace platform
