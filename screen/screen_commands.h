// The screen tool's commands, one for each key of its menu.
#pragma once

namespace zankit {

// b: shows the table of BIOS video modes in a new full-screen window, reads a mode number, sets
// that mode and leaves a fresh full-screen window current.
void ChangeVideoMode();

// c: reads a number and makes it the text attribute of everything written from then on.
void ChangeScreenColor();

// d: runs the command interpreter named by COMSPEC on the screen as it stands, and waits for it.
void RunDosShell();

}  // namespace zankit
