// cymbrel's program: the banner once, then the screen menu until the user answers n.
#pragma once

namespace cymbrel {

// Ends only through EndProgram: exit code 0 after n at the repeat question.
void RunCymbrel();

// Everything a run of cymbrel changes back as at its start (text attribute, video mode,
// redirections), so that one process can run it afresh: the tests do.
void ResetProgramState();

}  // namespace cymbrel
