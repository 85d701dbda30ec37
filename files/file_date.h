// Delete file date: the open file gets the DOS date word 0000H, 1 January 1980.
#pragma once

#include "files/file_state.h"

namespace zankit {

void DeleteFileDate(FileManipulatorState& state);

}  // namespace zankit
