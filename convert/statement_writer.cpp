#include "convert/statement_writer.h"

#include <algorithm>

#include "convert/line_buffer.h"
#include "platform/inout.h"
#include "platform/redirection.h"

namespace zankit {

StatementWriter::StatementWriter(const LanguageTemplate& language, LineRule& rule,
                                 ConversionState& state)
    : language_(language), rule_(rule), state_(state) {
  EmptyLineBuffer(state_);
  state_.pieceLength = 0;
  state_.lineHasText = false;
  state_.statementStarted = false;
}

void StatementWriter::AddCharacter(char ch) {
  MakeRoom();
  AppendToLineBuffer(state_, ch);
  state_.lineHasText = true;
  rule_.AfterCharacters(state_, 1);
}

bool StatementWriter::AddTextRun() {
  MakeRoom();
  const std::size_t room = std::min(kLineBufferCapacity - state_.lineLength, rule_.Room(state_));
  const std::size_t count = platform::ReadTextRun(&state_.lineBuffer[state_.lineLength], room);
  if (count == 0) return false;
  state_.lineLength = static_cast<platform::Word>(state_.lineLength + count);
  state_.lineBuffer[state_.lineLength] = '\0';
  state_.lineHasText = true;
  rule_.AfterCharacters(state_, count);
  return true;
}

void StatementWriter::MakeRoom() {
  if (!LineBufferFull(state_)) return;
  BeginStatement();
  WriteLineBuffer(state_);
  DrainLineBuffer(state_);
}

void StatementWriter::EndLine() {
  BeginStatement();
  WriteLineBuffer(state_);
  platform::WriteString(language_.suffix);
  platform::WriteLn();
  WriteTemplateLines(language_.extras);
  rule_.EndStatement();
  EmptyLineBuffer(state_);
  state_.lineHasText = false;
  state_.statementStarted = false;
}

void StatementWriter::EndText() {
  if (state_.lineHasText) EndLine();
}

void StatementWriter::BeginStatement() {
  if (state_.statementStarted) return;
  rule_.BeginStatement();
  platform::WriteString(language_.prefix);
  state_.statementStarted = true;
}

void WriteTemplateLines(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    platform::WriteString(line);
    platform::WriteLn();
  }
}

}  // namespace zankit
