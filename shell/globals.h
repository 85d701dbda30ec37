// The program-wide variables of zankit, shared by its tools.
#pragma once

#include <cstddef>
#include <string>

#include "platform/windows/windows.h"

namespace zankit {

// The full-screen window opened last by the shell (or by the screen tool's video mode command).
inline platform::Window mainWindow;
// The inside of its frame, where the command shells run on a terminal of their own: the main
// window lies beneath every tool's windows, and a shell that stays inside leaves its frame whole.
constexpr platform::Rect kMainWindowInside{1, 1, platform::kScreenRows - 2,
                                           platform::kScreenCols - 2};

// The command interpreter's path, filled from COMSPEC right before each use.
constexpr std::size_t kCommandPathLength = 26;
inline std::string commandPath;

}  // namespace zankit
