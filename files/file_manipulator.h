// The file tool: for one named file a pass, set its attributes, report on it, clear its date, run
// a command shell or convert it into a program.
#pragma once

namespace zankit {

// Runs passes until the answer to "Is there another file ? " is n; returns with the screen below
// row 0 and right of column 0 blank in 70H and TextAttribute 07H.
void RunFileManipulator();

}  // namespace zankit
