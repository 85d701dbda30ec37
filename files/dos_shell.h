// The MS-DOS Shell action: the command interpreter runs on the same screen until the user leaves
// it; then the tool's first two windows are drawn anew.
#pragma once

#include "files/file_state.h"

namespace zankit {

void ShellOutToDos(FileManipulatorState& state);

}  // namespace zankit
