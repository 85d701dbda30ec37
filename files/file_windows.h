// The file tool's windows: where each stands and what it is called.
#pragma once

#include <string_view>

#include "files/file_state.h"

namespace zankit {

constexpr std::string_view kBannerBeforeShell = "Tobrin Harrowind's File Manipulator version 6.8";
constexpr std::string_view kBannerAfterShell = "Tobrin Harrowind's File Manipulator version 5.5";

// Opens the PROGRAM window with the banner line in it, without a line end.
void OpenProgramWindow(FileManipulatorState& state, std::string_view banner);
// Opens the one-line Input window, which then is the current window.
void OpenInputWindow(FileManipulatorState& state);
// Opens the Filename window with the typed name in it, without a line end.
void OpenFilenameWindow(FileManipulatorState& state);
// Opens the empty Action window the actions write into.
void OpenActionWindow(FileManipulatorState& state);

}  // namespace zankit
