#include <string_view>

#include "platform/console/inout.h"
#include "platform/video/display.h"
#include "standalone/screen_commands.h"
#include "standalone/video_mode_table.h"

namespace cymbrel {
namespace {

using namespace platform;

constexpr std::string_view kModePrompt = "  ---ENTER CHOICE OF BIOS VIDEO MODE -->";

}  // namespace

void ChangeVideoMode() {
  for (std::string_view line : kVideoModeTable) {
    WriteString(line);
    WriteLn();
  }
  WriteString(kModePrompt);
  // Unchecked, as the BIOS takes it: only the low 8 bits count, and a word that is no number
  // gives mode 0.
  const NumberRead mode = ReadNumber();
  WriteLn();
  SetVideoMode(mode.value);
}

}  // namespace cymbrel
