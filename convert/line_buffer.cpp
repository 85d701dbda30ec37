#include "convert/line_buffer.h"

#include <string_view>

#include "platform/inout.h"

namespace zankit {

void WriteLineBuffer(ConversionState& state) {
  if (state.statementCut) return;
  const std::string_view text(state.lineBuffer.data(), state.lineLength);
  if (text.find('\0') != std::string_view::npos) state.statementCut = true;
  platform::WriteString(text);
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
