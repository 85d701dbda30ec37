/*
 * Loops over menu, key, command and repeat question, with the command picked from a key table
 * shared in form with the menu header. A key without an entry runs nothing and goes straight to
 * the question.
 */
#include "screen/screen_tool.h"

#include <array>
#include <string_view>

#include "platform/console/inout.h"
#include "screen/screen_commands.h"
#include "screen/screen_menu_box.h"

namespace zankit {
namespace {

using namespace platform;

constexpr std::string_view kRepeatQuestion = "Try CYMBREL again (y/n)? -->";

constexpr std::array<screen_menu::MenuCommand, 3> kMenuCommands = {{
    {'b', ChangeVideoMode},
    {'c', ChangeScreenColor},
    {'d', RunDosShell},
}};

}  // namespace

void RunScreenTool() {
  char againKey;
  do {
    WriteLn();
    screen_menu::ShowScreenMenu();
    const char menuKey = ReadChar();
    WriteLn();
    screen_menu::RunCommandFor(menuKey, kMenuCommands);
    WriteString(kRepeatQuestion);
    againKey = ReadChar();
    // Any answer but a lower-case n, even N, starts another pass.
    WriteLn();
  } while (againKey != 'n');
}

}  // namespace zankit
