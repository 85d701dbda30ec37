#include "standalone/cymbrel.h"

#include <array>
#include <string_view>

#include "platform/console/inout.h"
#include "platform/core/system.h"
#include "platform/video/display.h"
#include "screen/screen_menu_box.h"
#include "standalone/banner.h"
#include "standalone/screen_commands.h"

namespace cymbrel {
namespace {

using namespace platform;

constexpr std::string_view kRepeatQuestion = "Try again (y/n)? -->";

constexpr std::array<screen_menu::MenuCommand, 3> kMenuCommands = {{
    {'b', ChangeVideoMode},
    {'c', ChangeScreenColor},
    {'d', RunDosShell},
}};

}  // namespace

void RunCymbrel() {
  // Not cleared first: the banner follows whatever the terminal shows.
  ShowBanner();
  for (;;) {
    // With the banner's own empty line, two empty lines stand above the first box.
    WriteLn();
    screen_menu::ShowScreenMenu();
    const char menuKey = ReadChar();
    WriteLn();
    screen_menu::RunCommandFor(menuKey, kMenuCommands);
    WriteString(kRepeatQuestion);
    const char answer = ReadChar();
    WriteLn();
    if (answer == 'n') {
      // The last line goes out before the end, waited for as every text is.
      TheDisplay().Flush();
      EndProgram(kExitNormal);
    }
  }
}

void ResetProgramState() {
  platform::ResetVideoState();
  platform::ResetConsoleState();
}

}  // namespace cymbrel
