// The variables of one run of the file tool, passed by reference to its actions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/pc.h"
#include "platform/files/filesystem.h"
#include "platform/windows/windows.h"

namespace zankit {

// The longest file name the prompt keeps.
constexpr std::size_t kFileNameLength = 25;

struct FileManipulatorState {
  std::string fileName;  // as typed, at most kFileNameLength characters
  platform::File theFile;
  std::uint64_t fileSize = 0;
  platform::Word exitStatus = 0;
  char answer = 'y';
  platform::Word choice = 0;
  platform::Word year = 0;
  platform::Window programWindow;
  platform::Window inputWindow;
  platform::Window filenameWindow;
  platform::Window actionWindow;
};

}  // namespace zankit
