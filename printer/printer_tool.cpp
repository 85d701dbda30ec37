#include "printer/printer_tool.h"

#include <array>
#include <string_view>

#include "platform/console/inout.h"
#include "platform/files/filesystem.h"
#include "platform/video/display.h"

namespace zankit {
namespace {

using namespace platform;
using namespace std::string_view_literals;

// The Epson FX-80 command of each selection, in the order its bytes are sent.
struct ControlCode {
  char selectionKey;
  std::string_view bytes;
};

constexpr std::array<ControlCode, 10> kControlCodes = {{
    {'1', "\x0C"sv},              // FF: form feed
    {'2', "\x12"sv},              // DC2: condensed off
    {'3', "\x0F"sv},              // SI: condensed on
    {'4', "\x1B\x48"sv},          // ESC H: double-strike off
    {'5', "\x1B\x47"sv},          // ESC G: double-strike on
    {'6', "\x1B\x4D"sv},          // ESC M: elite pitch
    {'7', "\x1B\x34"sv},          // ESC 4: italic on
    {'8', "\x1B\x57\x01\x0F"sv},  // ESC W 1: double width on; SI: condensed on
    {'9', "\x0F\x1B\x6C\x0F"sv},  // SI: condensed on; ESC l 15: left margin at column 15
    {'r', "\x1B\x40"sv},          // ESC @: initialise the printer
}};

constexpr char kQuitKey = 'q';

constexpr std::array<std::string_view, 15> kMenuBox = {
    "        ----------------------------------------------------",
    "        |   Printer Control Codes  [Epson FX-80]           |",
    "        |--------------------------------------------------|",
    "        |  [1] - Formfeed                                  |",
    "        |  [2] - Normal                                    |",
    "        |  [3] - Condensed                                 |",
    "        |  [4] - Single Strike                             |",
    "        |  [5] - Double Strike                             |",
    "        |  [6] - Elite                                     |",
    "        |  [7] - Italic                                    |",
    "        |  [8] - Condensed Double wide                     |",
    "        |  [9] - 15 space left margin with condensed type  |",
    "        |  [r] - reset printer to power-up state           |",
    "        |  [q] - quit to DOS                               |",
    "        ----------------------------------------------------",
};

constexpr std::string_view kPrompt = "Enter Selection --> ";
constexpr std::string_view kInvalidCharacter = "Invalid Character.";
constexpr std::string_view kPrinterDevice = "PRN";

const ControlCode* FindControlCode(char selectionKey) {
  for (const ControlCode& code : kControlCodes) {
    if (code.selectionKey == selectionKey) return &code;
  }
  return nullptr;
}

// One selection is one print job: the device is opened, given the bytes and closed again.
void SendControlCode(const ControlCode& code) {
  File printerFile;
  LookupFile(printerFile, kPrinterDevice, true);
  // Nothing may go to a file that did not open; the device has told the user already.
  if (!printerFile.done) return;
  for (char byte : code.bytes) WriteFileChar(printerFile, byte);
  CloseFile(printerFile);
}

}  // namespace

void RunPrinterTool() {
  for (;;) {
    for (std::string_view line : kMenuBox) {
      WriteString(line);
      WriteLn();
    }
    WriteLn();
    WriteLn();
    WriteString(kPrompt);
    const char selectionKey = ReadChar();
    // Shown on the screen itself; a control key acts there (Enter moves to the next row).
    VideoWriteChar(selectionKey);
    WriteLn();
    if (selectionKey == kQuitKey) return;
    if (const ControlCode* code = FindControlCode(selectionKey)) {
      SendControlCode(*code);
    } else {
      // No line end: the menu box follows on the same row.
      WriteString(kInvalidCharacter);
    }
  }
}

}  // namespace zankit
