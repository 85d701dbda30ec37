/*
 * Calls each module's own reset, then clears the variables the shell itself owns.
 */
#include "shell/program_state.h"

#include "platform/console/inout.h"
#include "platform/files/dos_attributes.h"
#include "platform/files/dos_services.h"
#include "platform/files/filesystem.h"
#include "platform/video/display.h"
#include "platform/windows/windows.h"
#include "shell/globals.h"

namespace zankit {

void ResetProgramState() {
  platform::ResetVideoState();
  platform::ResetConsoleState();
  platform::ResetWindows();
  platform::ResetFiles();
  platform::ResetDosServices();
  platform::UseExtendedAttributes(nullptr);
  // ResetWindows cannot reach this handle, which would otherwise keep the last window's record
  // alive.
  mainWindow.reset();
  commandPath.clear();
}

}  // namespace zankit
