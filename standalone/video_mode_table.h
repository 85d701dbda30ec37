// The BIOS video modes as cymbrel lists them: the modes and their sizes, without the adapters.
#pragma once

#include <array>
#include <string_view>

namespace cymbrel {

// Feeds the loop in ChangeVideoMode, which writes each string in array order and ends the line
// itself, so the rows carry no line ends. The rows are display text only: the number typed
// afterwards goes to SetVideoMode without being looked up here, so 11 is passed on although its
// row says "(not used)", and editing a row changes what the user reads, not what is accepted. The
// size 23 is two borders, the title and the twenty modes 0 to 19. With a row removed but 23 kept,
// the last element would be an empty view, printed as a blank line; an extra row does not compile.
inline constexpr std::array<std::string_view, 23> kVideoModeTable = {
    "****************************************************************************",
    "*                         BIOS VIDEO MODES                                 *",
    "*  0 - Text      40 X 25  B&W                                              *",
    "*  1 - Text      40 X 25  Color                                            *",
    "*  2 - Text      80 X 25  B&W                                              *",
    "*  3 - Text      80 X 25  Color                                            *",
    "*  4 - Graphics  320 x 200 color                                           *",
    "*  5 - Graphics  320 x 200 B&W                                             *",
    "*  6 - Graphics  640 x 200 B&W                                             *",
    "*  7 - Text      80 x 25   B&W                                             *",
    "*  8 - Graphics  160 x 200 color                                           *",
    "*  9 - Graphics  320 x 200 color                                           *",
    "*  10- Graphics  640 x 200 color                                           *",
    "*  11- Graphics  (not used)                                                *",
    "*  12- Graphics  (not used)                                                *",
    "*  13- Graphics  320 x 200 color                                           *",
    "*  14- Graphics  640 x 200 color                                           *",
    "*  15- Graphics  640 x 350 B&W                                             *",
    "*  16- Graphics  640 x 350 color                                           *",
    "*  17- Graphics  640 x 480 color                                           *",
    "*  18- Graphics  640 x 480 color                                           *",
    "*  19- Graphics  640 x 480 color                                           *",
    "****************************************************************************",
};

}  // namespace cymbrel
