// The text-to-source converter: turns the file tool's open text file into a program printing it.
#pragma once

#include "files/file_state.h"

namespace zankit {

// Converts state.fileName, with state.actionWindow current; reads fileName, actionWindow and
// inputWindow and changes nothing in the state.
void RunConverter(FileManipulatorState& state);

}  // namespace zankit
