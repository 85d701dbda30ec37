// The Menu module: a framed pop-up list to choose one item from.
#pragma once

#include <string_view>

#include "platform/core/pc.h"

namespace platform {

// Shows the menu text ("Title|Item 1|Item 2|...") as a framed box with its top-left corner at
// (row, col); the inside is `width` columns wide, or the longest field plus 2 when width is 0.
// Returns the chosen item, 1 to n, or 0 after Esc. Keys: Up, Down (and Space), Home, End, Enter,
// Esc, and a letter in either case, which chooses the first item beginning with it at once.
// With closeAfterChoice false a chosen item leaves the box on the screen; Esc always removes it.
Word ShowPopupMenu(int row, int col, std::string_view menuText, int width, bool closeAfterChoice);

// Attributes of the menu's item rows.
constexpr Byte kMenuHighlight = 0x70;
constexpr Byte kMenuNormal = 0x07;

}  // namespace platform
