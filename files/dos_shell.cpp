#include "files/dos_shell.h"

#include "files/file_windows.h"
#include "platform/console/inout.h"
#include "platform/exec/loader.h"
#include "platform/video/display.h"
#include "shell/globals.h"

namespace zankit {

void ShellOutToDos(FileManipulatorState& state) {
  using namespace platform;
  WriteLn();
  WriteString("Shell out to DOS");
  WriteLn();
  commandPath = GetEnvironmentString("COMSPEC", kCommandPathLength);
  ExecuteProgram(commandPath, "", state.exitStatus);
  // The rectangle reaches past the screen's last row and column; the whole screen is blanked.
  ScrollRegionUp(27, 0, 0, 25, 80, 0x70);
  OpenProgramWindow(state, kBannerAfterShell);
  OpenInputWindow(state);
}

}  // namespace zankit
