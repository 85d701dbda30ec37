/*
 * Writes out and empties a conversion's line buffer. Writing leaves the characters in place, so a
 * drain has to follow; draining keeps statementCut, so a statement ended by a NUL stays cut until
 * EmptyLineBuffer.
 */
#include "convert/line_buffer.h"

#include <string_view>

namespace zankit {

void WriteLineBuffer(ConversionState& state, ProgramOutput& out) {
  if (state.statementCut) return;
  std::string_view text(state.lineBuffer.data(), state.lineLength);
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    state.statementCut = true;
    text = text.substr(0, nul);
  }
  out.Text(text);
}

void DrainLineBuffer(ConversionState& state) {
  state.lineLength = 0;
  state.lineBuffer[0] = '\0';
}

void EmptyLineBuffer(ConversionState& state) {
  DrainLineBuffer(state);
  state.statementCut = false;
}

}  // namespace zankit
