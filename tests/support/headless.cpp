/*
 * Points the platform at this object's own screen, keyboard and child console while it lives, and
 * reads drawn cells back as text; two lifetimes must not overlap.
 */
#include "tests/support/headless.h"

#include "platform/core/system.h"
#include "platform/exec/loader.h"
#include "shell/globals.h"
#include "shell/program_state.h"

namespace testing_support {

Headless::Headless()
    : keyboard_(&keys, true), childConsole_(screen, keys, zankit::kMainWindowInside) {
  zankit::ResetProgramState();
  platform::InstallScreen(&screen);
  platform::InstallKeyboard(&keyboard_);
  platform::InstallChildConsole(&childConsole_);
}

Headless::~Headless() {
  // Runs while the devices are still installed, so output from a procedure has a screen to reach.
  platform::RunTerminationProcedures();
  zankit::ResetProgramState();
  platform::InstallChildConsole(nullptr);
  platform::InstallKeyboard(nullptr);
  platform::InstallScreen(nullptr);
}

int Headless::Run(const std::function<void()>& body) {
  return platform::RunProgram(body);
}

std::string Headless::Row(int row) const {
  return Text(row, 0, platform::kScreenCols);
}

std::string Headless::Text(int row, int col, int len) const {
  std::string text;
  // Stops at the right edge: len 5 from column kScreenCols - 2 gives two characters.
  for (int i = 0; i < len && col + i < platform::kScreenCols; ++i) {
    text.push_back(static_cast<char>(screen.cell(row, col + i).ch));
  }
  return text;
}

std::string Headless::Dump() const {
  std::string dump;
  for (int row = 0; row < platform::kScreenRows; ++row) {
    // Pads rows 0-9 so that " 9|" and "10|" line up.
    dump += (row < 10 ? " " : "") + std::to_string(row) + "|" + Row(row) + "|\n";
  }
  return dump;
}

}  // namespace testing_support
