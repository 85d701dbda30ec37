// The main program of zankit: its main menu, the dispatch to the tools and the repeat loop.
#pragma once

namespace zankit {

// Paints the screen, then runs passes of main menu, tool and repeat question until the answer n
// ends the program with exit code 0.
void RunToolShell();

}  // namespace zankit
