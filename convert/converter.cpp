/*
 * Shows the language menu and hands the conversion to the emitter of the chosen language. The
 * ConversionState is made anew for each run, carries the choice, and is passed to the emitter
 * together with the file tool's state. A choice outside the table opens no file and ends with a
 * message.
 */
#include "convert/converter.h"

#include <array>
#include <string_view>

#include "convert/conversion_state.h"
#include "convert/emitters.h"
#include "platform/console/inout.h"
#include "platform/files/redirection.h"
#include "platform/video/display.h"
#include "platform/windows/menu.h"

namespace zankit {
namespace {

constexpr std::string_view kHeading = "Text - to - source code";
// The first field is the menu's title and has no number; the eight after it must stay in the order
// of kEmitters, so that item 4, Lisp, reaches kEmitters[3].
constexpr std::string_view kLanguageMenu =
    "Language|Modula-2|Pascal|Tiny Pascal|Lisp|C|QuickBasic|GW Basic|DOS batch file";
constexpr std::string_view kInvalidChoice = "Invalid choice";
constexpr int kMenuRow = 8;
constexpr int kMenuColumn = 26;

using Emitter = void (*)(FileManipulatorState&, ConversionState&);

// By the language menu's item number, from 1.
constexpr std::array<Emitter, 8> kEmitters = {
    EmitModula2, EmitPascal,     EmitTinyPascal, EmitLisp,
    EmitC,       EmitQuickBasic, EmitGwBasic,    EmitBatchFile,
};

}  // namespace

void RunConverter(FileManipulatorState& state) {
  // The file tool reads the keyboard and writes to the screen next, however the conversion ends.
  const platform::RedirectionScope redirection;
  ConversionState conversion;
  platform::ClearWindow();
  platform::WriteString(kHeading);
  conversion.languageChoice =
      platform::ShowPopupMenu(kMenuRow, kMenuColumn, kLanguageMenu, 0, false);
  if (conversion.languageChoice >= 1 && conversion.languageChoice <= kEmitters.size()) {
    kEmitters[conversion.languageChoice - 1](state, conversion);
    return;
  }
  platform::WriteLn();
  platform::WriteString(kInvalidChoice);
  platform::WriteLn();
}

}  // namespace zankit
