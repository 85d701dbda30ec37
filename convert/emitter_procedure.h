// The procedure all eight emitters share; the language template makes the difference.
#pragma once

#include "convert/conversion_state.h"
#include "convert/language_templates.h"
#include "convert/program_output.h"
#include "files/file_state.h"

namespace zankit {

// Shows the language in the Action window, reads the text file named by the file tool through
// standard input, asks for the output file and writes the program into it (or, after Esc at the
// prompt, into the Input window). Input and output are back on the keyboard and the screen when
// it returns normally; RunConverter sees to the other ways out.
void RunEmitter(const LanguageTemplate& language, FileManipulatorState& file,
                ConversionState& conversion);

// The program itself: the header, the line statements of the text read from standard input (a
// file or the keys) up to its end, and the footer, into `out`, all of it written by the return.
void WriteProgram(const LanguageTemplate& language, ConversionState& conversion,
                  ProgramOutput& out);

}  // namespace zankit
