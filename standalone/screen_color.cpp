#include <string_view>

#include "platform/console/inout.h"
#include "platform/video/display.h"
#include "standalone/screen_commands.h"

namespace cymbrel {
namespace {

using namespace platform;

constexpr std::string_view kColorPrompt = "Enter the number (in decimal) for the color desired -->";

}  // namespace

void ChangeScreenColor() {
  WriteLn();
  WriteString(kColorPrompt);
  // Stored whole and unchecked: only the low 8 bits reach the screen, and a word that is no
  // number gives 0, black on black.
  const NumberRead color = ReadNumber();
  TextAttribute = color.value;
  // Standard output does not consult the attribute; the cleared screen carries it instead.
  ClearWindow();
  WriteLn();
}

}  // namespace cymbrel
