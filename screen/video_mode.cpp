#include <string_view>

#include "platform/console/inout.h"
#include "platform/video/display.h"
#include "platform/windows/windows.h"
#include "screen/screen_commands.h"
#include "screen/video_mode_table.h"
#include "shell/globals.h"

namespace zankit {
namespace {

using namespace platform;

constexpr std::string_view kWindowTitle = "ZANDORA-KIT version 1.2";
constexpr std::string_view kModePrompt = "  ---ENTER CHOICE OF BIOS VIDEO MODE -->";

// The frame stands on the whole 80x25 screen whatever the mode: the screen model keeps that size.
void OpenFullScreenWindow() {
  OpenFramedWindow(mainWindow, 0, 0, 24, 79, true, kWindowTitle);
  BringWindowToFront(mainWindow, false);
}

}  // namespace

void ChangeVideoMode() {
  OpenFullScreenWindow();
  // The table and the prompt take one row more than the window has: the top border scrolls out,
  // and the line end after the number takes the title line with it.
  for (std::string_view line : kVideoModeTable) {
    WriteString(line);
    WriteLn();
  }
  WriteString(kModePrompt);
  // Not validated: whatever ReadNumber delivers goes to the BIOS, which takes the low 8 bits.
  const NumberRead mode = ReadNumber();
  WriteLn();
  SetVideoMode(mode.value);
  OpenFullScreenWindow();
}

}  // namespace zankit
