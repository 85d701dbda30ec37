// The "Screen Manipulator" menu box and its prompt, shown by zankit's screen tool and by cymbrel.
// Header-only, so that cymbrel shares the text without linking any of zankit.
#pragma once

#include <array>
#include <string_view>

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

}  // namespace screen_menu
