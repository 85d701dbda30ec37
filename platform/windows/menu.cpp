/*
 * Runs a modal pop-up list: splits the menu text into a title and items, draws them in a temporary
 * window and reads keys until one chooses or cancels. Each move redraws the row left and the row
 * reached, with the selected index as the loop's state. The fields are views into the caller's
 * text, which must stay alive during the call.
 */
#include "platform/windows/menu.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/video/pc_screen.h"
#include "platform/windows/windows.h"

namespace platform {
namespace {

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto bar = text.find('|');
    fields.push_back(text.substr(0, bar));
    // "T|A|" gives "T", "A" and an empty field, and empty text gives one empty field, so the
    // result always has a first element.
    if (bar == std::string_view::npos) return fields;
    text.remove_prefix(bar + 1);
  }
}

void DrawItem(Rect inside, int index, std::string_view text, bool highlighted) {
  PcScreen& screen = TheScreen();
  const int row = inside.top + index;
  const Byte attr = highlighted ? kMenuHighlight : kMenuNormal;
  const int width = inside.right - inside.left + 1;
  for (int i = 0; i < width; ++i) {
    const int textIndex = i - 1;  // one blank before the text
    const Byte ch = textIndex >= 0 && textIndex < static_cast<int>(text.size())
                        ? static_cast<Byte>(text[textIndex])
                        : static_cast<Byte>(' ');
    const int col = inside.left + i;
    // Parts of a box beyond the screen's edge are skipped.
    if (OnScreen(row, col)) {
      screen.SetCell(row, col, Cell{ch, attr});
    }
  }
}

int FirstItemWithLetter(const std::vector<std::string_view>& items, Byte letter) {
  const int wanted = std::toupper(letter);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].empty() && std::toupper(static_cast<unsigned char>(items[i][0])) == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

Word ShowPopupMenu(int row, int col, std::string_view menuText, int width, bool closeAfterChoice) {
  const std::vector<std::string_view> fields = SplitFields(menuText);
  const std::string_view title = fields.front();
  const std::vector<std::string_view> items(fields.begin() + 1, fields.end());
  if (items.empty()) return 0;
  if (width <= 0) {
    std::size_t longest = 0;
    for (auto field : fields) longest = std::max(longest, field.size());
    width = static_cast<int>(longest) + 2;
  }
  const int count = static_cast<int>(items.size());
  // With three items and width 9 at (5, 10), the frame spans rows 5 to 9 and columns 10 to 20, the
  // inside rows 6 to 8 and columns 11 to 19.
  const Rect frame{row, col, row + count + 1, col + width + 1};
  const Rect inside{row + 1, col + 1, row + count, col + width};

  TemporaryWindow box(frame, title);
  int selected = 0;
  for (int i = 0; i < count; ++i) DrawItem(inside, i, items[i], i == selected);

  auto move = [&](int to) {
    DrawItem(inside, selected, items[selected], false);
    selected = to;
    DrawItem(inside, selected, items[selected], true);
  };
  for (;;) {
    TheScreen().SetCursor(inside.top + selected, inside.left);
    const PcKey key = TheKeyboard().ReadKey();
    if (key.ascii == 0) {
      switch (key.scan) {
        case scan::kUp:
          // Adding count keeps the value from going negative: with 3 items, Up from 0 gives 2 % 3
          // = 2, the last one.
          move((selected + count - 1) % count);
          break;
        case scan::kDown:
          move((selected + 1) % count);
          break;
        case scan::kHome:
          move(0);
          break;
        case scan::kEnd:
          move(count - 1);
          break;
        default:
          break;
      }
      continue;
    }
    if (key.ascii == ' ') {
      move((selected + 1) % count);
    } else if (key.ascii == kEndOfLine) {
      break;
    } else if (key.ascii == kEscape) {
      return 0;
    } else if (std::isalpha(key.ascii)) {
      // A letter that begins no item leaves the menu open and the selection unchanged.
      const int found = FirstItemWithLetter(items, key.ascii);
      if (found >= 0) {
        move(found);
        break;
      }
    }
  }
  // Reached only after a choice; Esc has returned earlier, without Keep.
  if (!closeAfterChoice) box.Keep();
  return static_cast<Word>(selected + 1);
}

}  // namespace platform
