#include "convert/statement_writer.h"

#include <algorithm>

#include "convert/line_buffer.h"

namespace zankit {

StatementWriter::StatementWriter(const LanguageTemplate& language, LineRule& rule,
                                 ConversionState& state, ProgramOutput& out)
    : language_(language), rule_(rule), state_(state), out_(out) {
  EmptyLineBuffer(state_);
  state_.pieceLength = 0;
  state_.lineHasText = false;
  state_.statementStarted = false;
}

void StatementWriter::AddCharacter(char ch) {
  MakeRoom();
  AppendToLineBuffer(state_, ch);
  state_.lineHasText = true;
  rule_.AfterCharacters(state_, out_, 1);
}

platform::RedirectedInput::Run StatementWriter::AddTextRun() {
  MakeRoom();
  const std::size_t room = std::min(kLineBufferCapacity - state_.lineLength, rule_.Room(state_));
  const platform::RedirectedInput::Run run =
      platform::ReadTextRunToEnd(&state_.lineBuffer[state_.lineLength], room);
  if (run.length == 0) return run;
  state_.lineLength = static_cast<platform::Word>(state_.lineLength + run.length);
  state_.lineBuffer[state_.lineLength] = '\0';
  state_.lineHasText = true;
  rule_.AfterCharacters(state_, out_, run.length);
  return run;
}

void StatementWriter::MakeRoom() {
  if (!LineBufferFull(state_)) return;
  BeginStatement();
  WriteLineBuffer(state_, out_);
  DrainLineBuffer(state_);
}

void StatementWriter::EndLine() {
  BeginStatement();
  WriteLineBuffer(state_, out_);
  out_.Text(language_.suffix);
  out_.LineEnd();
  WriteTemplateLines(out_, language_.extras);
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
  rule_.BeginStatement(out_);
  out_.Text(language_.prefix);
  state_.statementStarted = true;
}

void WriteTemplateLines(ProgramOutput& out, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    out.Text(line);
    out.LineEnd();
  }
}

}  // namespace zankit
