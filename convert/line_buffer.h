// The line buffer of a conversion: characters collected until they are written.
#pragma once

#include "convert/conversion_state.h"
#include "convert/program_output.h"

namespace zankit {

inline bool LineBufferFull(const ConversionState& state) {
  return state.lineLength == kLineBufferCapacity;
}

inline void AppendToLineBuffer(ConversionState& state, char ch) {
  state.lineBuffer[state.lineLength] = ch;
  ++state.lineLength;
  state.lineBuffer[state.lineLength] = '\0';
}

// Writes what the buffer holds as text of the current statement. A NUL ends what is written of
// the statement: neither it nor anything after it, in this buffer or a later one, is written.
void WriteLineBuffer(ConversionState& state, ProgramOutput& out);

// Makes room for more of the same statement.
void DrainLineBuffer(ConversionState& state);

// After a statement or piece is written: the next one starts afresh.
void EmptyLineBuffer(ConversionState& state);

}  // namespace zankit
