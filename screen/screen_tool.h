// zankit's screen tool: the "Screen Manipulator" menu and its three commands.
#pragma once

namespace zankit {

// Shows the menu box in the current window, runs the command of the key read, and asks whether
// to go again, until the answer n. Leaves the text attribute, the video mode and the main window
// as its commands set them.
void RunScreenTool();

}  // namespace zankit
