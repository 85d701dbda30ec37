// cymbrel's program: the banner once, then the screen menu until the user answers n.
#pragma once

namespace cymbrel {

// Ends only through EndProgram: exit code 0 after n at the repeat question.
void RunCymbrel();

}  // namespace cymbrel
