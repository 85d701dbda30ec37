/*
 * Runs the tool as a loop of passes over one shared state: each pass asks for a file until one
 * opens, shows its name and the menu, runs the chosen action and closes the file. The answer read
 * at the end of a pass decides whether RunFileManipulator starts another. Actions take the open
 * file and its name from the state, and the Action window is opened just before they run.
 */
#include "files/file_manipulator.h"

#include <array>
#include <string_view>

#include "convert/converter.h"
#include "files/attribute_command.h"
#include "files/dos_shell.h"
#include "files/file_date.h"
#include "files/file_info.h"
#include "files/file_state.h"
#include "files/file_windows.h"
#include "platform/console/inout.h"
#include "platform/files/filesystem.h"
#include "platform/video/display.h"
#include "platform/windows/menu.h"
#include "platform/windows/windows.h"

namespace zankit {
namespace {

using namespace platform;

// The nine entries after "Menu" stand in the order of kActions; adding or moving one means
// changing both.
constexpr std::string_view kActionMenu =
    "Menu|Archive|Normal|Read-only|Hidden|System|Info|MS-DOS Shell|Delete file date|Convert";
constexpr int kMenuRow = 8;
constexpr int kMenuCol = 26;

constexpr std::string_view kNamePrompt = "Enter name of file ---> ";
constexpr std::string_view kAnotherQuestion = "Is there another file ? ";

constexpr Word kClearedScreen = 0x70;
constexpr Word kToolColours = 0x07;

using Action = void (*)(FileManipulatorState&);

// By the number the action menu returns, from 1.
constexpr std::array<Action, 9> kActions = {
    [](FileManipulatorState& s) { SetFileAttribute(s, 0x20, "Set archive bit to on"); },
    [](FileManipulatorState& s) { SetFileAttribute(s, 0x00, "Make a normal file"); },
    [](FileManipulatorState& s) { SetFileAttribute(s, 0x01, "Make a read-only file"); },
    [](FileManipulatorState& s) { SetFileAttribute(s, 0x02, "Make a hidden file"); },
    [](FileManipulatorState& s) { SetFileAttribute(s, 0x07, "Make a system file"); },
    ShowFileInfo,
    ShellOutToDos,
    DeleteFileDate,
    RunConverter,
};

// Asks until a name opens; a name that does not open just brings the prompt back.
void AskForFile(FileManipulatorState& state) {
  do {
    ClearWindow();
    WriteString(kNamePrompt);
    state.fileName = ReadWord(kFileNameLength);
    LookupFile(state.theFile, state.fileName, false);
  } while (!state.theFile.done);
}

void RunPass(FileManipulatorState& state) {
  AskForFile(state);
  OpenFilenameWindow(state);
  state.choice = ShowPopupMenu(kMenuRow, kMenuCol, kActionMenu, 0, false);
  OpenActionWindow(state);
  // Choices count from 1, so 6 runs kActions[5], ShowFileInfo; 0 or a number above 9 runs nothing,
  // and the pass goes on.
  if (state.choice >= 1 && state.choice <= kActions.size()) kActions[state.choice - 1](state);
  // Closed only after the action, since ShowFileInfo and DeleteFileDate use the handle.
  CloseFile(state.theFile);
  BringWindowToFront(state.inputWindow, true);
  WriteLn();
  WriteString(kAnotherQuestion);
  state.answer = ReadChar();
  // Only a lower-case n ends the run; N or Enter leads to a new pass.
  if (state.answer == 'n') {
    // Reaches past the screen's last row and column: everything below row 0 and right of
    // column 0 is blanked.
    ScrollRegionUp(27, 1, 1, 25, 80, kClearedScreen);
  }
}

}  // namespace

void RunFileManipulator() {
  FileManipulatorState state;
  TextAttribute = kClearedScreen;
  ClearWindow();
  TextAttribute = kToolColours;
  OpenProgramWindow(state, kBannerBeforeShell);
  OpenInputWindow(state);
  state.answer = 'y';
  while (state.answer != 'n') RunPass(state);
}

}  // namespace zankit
