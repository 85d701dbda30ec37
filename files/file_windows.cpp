/*
 * Places the tool's four windows at fixed screen coordinates; each opener passes its window object
 * from the shared state to Open. The banner and the file name are written directly after opening,
 * since WriteString goes to whichever window is current.
 */
#include "files/file_windows.h"

#include "platform/console/inout.h"
#include "platform/windows/windows.h"

namespace zankit {
namespace {

struct WindowPlace {
  int top, left, bottom, right;
  std::string_view title;
};

constexpr WindowPlace kProgramPlace{1, 13, 3, 63, "PROGRAM"};
// Rows 5 to 7 leave a single row, 6, inside the frame.
constexpr WindowPlace kInputPlace{5, 3, 7, 79, "Input"};
constexpr WindowPlace kFilenamePlace{20, 3, 23, 35, "Filename"};
constexpr WindowPlace kActionPlace{18, 40, 23, 79, "Action"};

void Open(platform::Window& window, const WindowPlace& place) {
  platform::OpenFramedWindow(window, place.top, place.left, place.bottom, place.right, true,
                             place.title);
}

}  // namespace

void OpenProgramWindow(FileManipulatorState& state, std::string_view banner) {
  Open(state.programWindow, kProgramPlace);
  platform::WriteString(banner);
}

void OpenInputWindow(FileManipulatorState& state) {
  Open(state.inputWindow, kInputPlace);
}

void OpenFilenameWindow(FileManipulatorState& state) {
  Open(state.filenameWindow, kFilenamePlace);
  platform::WriteString(state.fileName);
}

void OpenActionWindow(FileManipulatorState& state) {
  Open(state.actionWindow, kActionPlace);
}

}  // namespace zankit
