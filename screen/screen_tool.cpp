#include "screen/screen_tool.h"

#include <array>
#include <string_view>

#include "platform/inout.h"
#include "screen/screen_commands.h"
#include "screen/screen_menu_box.h"

namespace zankit {
namespace {

using namespace platform;

constexpr std::string_view kRepeatQuestion = "Try CYMBREL again (y/n)? -->";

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

void RunScreenTool() {
  char againKey;
  do {
    WriteLn();
    ShowMenuBox();
    const char menuKey = ReadChar();
    WriteLn();
    RunCommandFor(menuKey);
    WriteString(kRepeatQuestion);
    againKey = ReadChar();
    WriteLn();
  } while (againKey != 'n');
}

}  // namespace zankit
