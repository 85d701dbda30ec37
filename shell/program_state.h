// zankit's program-wide state, each part kept by its own module.
#pragma once

namespace zankit {

// Everything a run of zankit changes back as at its start (screen attribute and video mode,
// redirections, windows, open files, the DOS register block and data segment, the shell's own
// variables), so that one process can run it afresh: the tests do.
void ResetProgramState();

}  // namespace zankit
