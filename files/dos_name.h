// Handing the typed file name to DOS by address.
#pragma once

#include "files/file_state.h"
#include "platform/files/dos_services.h"

namespace zankit {

// DS:DX := the file name as a NUL-terminated string (a full 25-character name gets its NUL
// behind the last character).
inline void PointAtFileName(const FileManipulatorState& state) {
  const platform::FarAddress name = platform::PlaceString(state.fileName);
  platform::registers.DS = name.segment;
  platform::registers.DX = name.offset;
}

}  // namespace zankit
