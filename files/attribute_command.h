// The attribute commands: Archive, Normal, Read-only, Hidden and System.
#pragma once

#include <string_view>

#include "files/file_state.h"
#include "platform/core/pc.h"

namespace zankit {

// Writes the message line, then gives the named file the attribute value as a whole through DOS.
// What DOS answers is not looked at: a refused change leaves the file as it was.
void SetFileAttribute(FileManipulatorState& state, platform::Word attribute,
                      std::string_view message);

}  // namespace zankit
