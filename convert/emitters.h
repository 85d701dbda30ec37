// The eight emitters, one per language of the menu.
#pragma once

#include "convert/conversion_state.h"
#include "files/file_state.h"

namespace zankit {

// Each converts the text file named in `file` into a program of one language. They share one
// signature so that a table of function pointers can hold them, picked by menu number;
// `conversion` holds the working state of the run.
void EmitModula2(FileManipulatorState& file, ConversionState& conversion);
void EmitPascal(FileManipulatorState& file, ConversionState& conversion);
void EmitTinyPascal(FileManipulatorState& file, ConversionState& conversion);
void EmitLisp(FileManipulatorState& file, ConversionState& conversion);
void EmitC(FileManipulatorState& file, ConversionState& conversion);
void EmitQuickBasic(FileManipulatorState& file, ConversionState& conversion);
void EmitGwBasic(FileManipulatorState& file, ConversionState& conversion);
void EmitBatchFile(FileManipulatorState& file, ConversionState& conversion);

}  // namespace zankit
