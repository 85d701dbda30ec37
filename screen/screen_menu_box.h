// The "Screen Manipulator" menu box and its prompt, shown by zankit's screen tool and by cymbrel.
// Header-only, so that cymbrel shares the text without linking any of zankit.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "platform/console/inout.h"

namespace screen_menu {

// Thirteen lines of exactly 70 characters, each written with WriteString and ended with WriteLn.
inline constexpr std::array<std::string_view, 13> kScreenMenuBox = {
    "**********************************************************************",
    "*                                                                    *",
    "*             Tobrin L. Harrowind's Screen Manipulator               *",
    "*                         version 1.1                                *",
    "*                                                                    *",
    "**********************************************************************",
    "|                                                                    |",
    "|                    ENTER SELECTION BELOW                           |",
    "|                    ---------------------                           |",
    "|      (B)ios video mode change                                      |",
    "|      (C)olor of screen change                                      |",
    "|      (D)OS shell                                                   |",
    "----------------------------------------------------------------------",
};

// Written after the box; the menu key is read behind it.
inline constexpr std::string_view kScreenMenuPrompt = "--->";

// The box, each line ended, then the prompt with the cursor behind it.
inline void ShowScreenMenu() {
  for (std::string_view line : kScreenMenuBox) {
    platform::WriteString(line);
    platform::WriteLn();
  }
  platform::WriteString(kScreenMenuPrompt);
}

// A menu key and the command it runs; keys are compared case-sensitively, so the capitals shown
// in the box run nothing.
struct MenuCommand {
  char key;
  void (*run)();
};

inline void RunCommandFor(char menuKey, std::span<const MenuCommand> commands) {
  for (const MenuCommand& command : commands) {
    if (command.key == menuKey) {
      command.run();
      return;
    }
  }
}

}  // namespace screen_menu
