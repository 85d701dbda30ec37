/*
 * Drives the main menu as an endless loop in which each pass opens a fresh full-screen window,
 * reads one key, runs the matching tool and asks whether to repeat. The tools return here when
 * they are done, and a second fresh window then clears away what they left before the question is
 * written. Both windows go through the shared mainWindow handle.
 */
#include "shell/tool_shell.h"

#include <array>
#include <string_view>

#include "files/file_manipulator.h"
#include "platform/console/inout.h"
#include "platform/core/system.h"
#include "platform/video/display.h"
#include "platform/windows/windows.h"
#include "printer/printer_tool.h"
#include "screen/screen_tool.h"
#include "shell/globals.h"

namespace zankit {
namespace {

using namespace platform;

constexpr std::string_view kMainTitle = "ZANDORA-KIT version 1.2";
constexpr std::string_view kRepeatTitle = "ZANDORA-KIT version 1.4";

constexpr std::array<std::string_view, 8> kMainMenuBox = {
    "_____________________________________________________________",
    "|                                                           |",
    "|         Tobrin L. Harrowind's ZANDORA-KIT program         | ",
    "|                                                           |",
    "|         [C]ymbrel  - screen  management program           |",
    "|         [F]enwrick - file    management program           |",
    "|         [P]ellatt - printer management program            |",
    "____________________________________________________________|",
};

constexpr std::string_view kMainPrompt = "-----ENTER CHOICE --->";
constexpr std::string_view kRepeatQuestion = "try ZANDORA-KIT again? (y/n) -->";

void OpenFullScreenWindow(std::string_view title) {
  // Overwrites the handle of the window before, so repeated passes do not pile up window records.
  OpenFramedWindow(mainWindow, 0, 0, 24, 79, true, title);
}

}  // namespace

void RunToolShell() {
  // The rectangle reaches one row and one column past the screen; the screen clips it.
  ScrollRegionUp(23, 1, 1, 25, 80, 0x70);
  for (;;) {
    OpenFullScreenWindow(kMainTitle);
    WriteLn();
    for (std::string_view line : kMainMenuBox) {
      WriteString(line);
      WriteLn();
    }
    WriteString(kMainPrompt);
    const char menuKey = ReadChar();
    WriteLn();
    // Only lower-case letters match, although the box shows capitals; any other key falls through
    // to the repeat question.
    switch (menuKey) {
      case 'c':
        RunScreenTool();
        break;
      case 'f':
        RunFileManipulator();
        break;
      case 'p':
        RunPrinterTool();
        break;
      default:
        break;
    }
    OpenFullScreenWindow(kRepeatTitle);
    WriteString(kRepeatQuestion);
    const char againKey = ReadChar();
    WriteLn();
    // The loop has no break or return, so leaving it depends on EndProgram not coming back.
    if (againKey == 'n') EndProgram(kExitNormal);
  }
}

}  // namespace zankit
