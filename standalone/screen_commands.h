// cymbrel's screen commands, one for each key of its menu. They open no windows: everything goes
// through standard output, and what acts on the screen acts on the user's terminal itself.
#pragma once

namespace cymbrel {

// b: lists the BIOS video modes, reads a mode number and sets that mode; the screen is left as the
// mode set leaves it, blank with the cursor at the top-left.
void ChangeVideoMode();

// c: reads a number, makes it the text attribute and clears the whole screen in it at once.
void ChangeScreenColor();

// d: runs DOS's command interpreter, c:\command.com (the host's shell), and waits for it.
void RunDosShell();

}  // namespace cymbrel
