#include "standalone/cymbrel.h"

#include <array>
#include <string_view>

#include "platform/inout.h"
#include "platform/system.h"
#include "screen/screen_menu_box.h"
#include "standalone/banner.h"
#include "standalone/screen_commands.h"

namespace cymbrel {
namespace {

using namespace platform;

constexpr std::string_view kRepeatQuestion = "Try again (y/n)? -->";

struct MenuCommand {
  char key;
  void (*run)();
};

// Case-sensitive: the capitals shown in the box run nothing.
constexpr std::array<MenuCommand, 3> kMenuCommands = {{
    {'b', ChangeVideoMode},
    {'c', ChangeScreenColor},
    {'d', RunDosShell},
}};

void ShowMenuBox() {
  for (std::string_view line : screen_menu::kScreenMenuBox) {
    WriteString(line);
    WriteLn();
  }
  WriteString(screen_menu::kScreenMenuPrompt);
}

void RunCommandFor(char menuKey) {
  for (const MenuCommand& command : kMenuCommands) {
    if (command.key == menuKey) {
      command.run();
      return;
    }
  }
}

}  // namespace

void RunCymbrel() {
  // Not cleared first: the banner follows whatever the terminal shows.
  ShowBanner();
  for (;;) {
    // With the banner's own empty line, two empty lines stand above the first box.
    WriteLn();
    ShowMenuBox();
    const char menuKey = ReadChar();
    WriteLn();
    RunCommandFor(menuKey);
    WriteString(kRepeatQuestion);
    const char answer = ReadChar();
    WriteLn();
    if (answer == 'n') EndProgram(kExitNormal);
  }
}

}  // namespace cymbrel
