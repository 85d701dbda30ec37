/*
 * Builds the head and tail texts that surround each line's text and handles what the inline
 * AddText and EndLine leave over: NUL cuts, Tiny Pascal pieces and the last line. Text enters
 * through AddText, and EndLine closes each statement; EndText must come last. Progress within a
 * line or piece is kept in the shared ConversionState, which the constructor resets.
 */
#include "convert/statement_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/console/redirected_stream.h"

namespace zankit {

StatementWriter::StatementWriter(const LanguageTemplate& language, ConversionState& state,
                                 ProgramOutput& out)
    : language_(language),
      state_(state),
      out_(out),
      pieces_(language.rule == SpecialRule::kPieces),
      numbered_(language.rule == SpecialRule::kLineNumbers) {
  state_.lineLength = 0;
  state_.lineBuffer[0] = '\0';
  state_.pieceLength = 0;
  state_.lineHasText = false;
  state_.statementStarted = false;
  state_.statementCut = false;
  SetHead();
  std::string tail = std::string(language.suffix) + std::string(platform::kRedirectedLineEnd);
  for (std::string_view extra : language.extras)
    tail.append(extra).append(platform::kRedirectedLineEnd);
  // The line ends stay inside the tail, since ShowLines splits at them when output is on the
  // screen.
  tail_.Assign({tail});
}

void StatementWriter::SetHead() {
  head_.Assign({numbered_ ? numbers_.Field() : std::string_view(), language_.prefix});
}

void StatementWriter::NextNumber() {
  numbers_.Next();
  SetHead();
}

void StatementWriter::EndText() {
  // Text that stops right after a line end adds no empty statement.
  if (state_.lineHasText) EndLine();
}

void StatementWriter::WriteShown(std::string_view text) {
  if (state_.statementCut) return;
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    state_.statementCut = true;
    text = text.substr(0, nul);
  }
  out_.Text(text);
}

// What is left of a piece at a line end goes into the line statement.
void StatementWriter::WriteLineBuffer() {
  if (state_.lineLength == 0) return;
  BeginStatement();
  WriteShown(std::string_view(state_.lineBuffer.data(), state_.lineLength));
  // pieceLength is kept on purpose: after a 5-character line, the next piece is due after 10 more
  // characters, not 15.
  state_.lineLength = 0;
  state_.lineBuffer[0] = '\0';
}

// Tiny Pascal writes a piece whenever 15 characters have come, counted across line ends.
void StatementWriter::AddToPiece(std::string_view run) {
  while (!run.empty()) {
    // At least 1, as pieceLength is back at 0 whenever it reaches 15, so the loop ends. With 5
    // counted, a run of 20 is taken as 10, then 10.
    const std::size_t take = std::min(kPieceLength - state_.pieceLength, run.size());
    std::memcpy(&state_.lineBuffer[state_.lineLength], run.data(), take);
    state_.lineLength = static_cast<platform::Word>(state_.lineLength + take);
    state_.lineBuffer[state_.lineLength] = '\0';
    state_.pieceLength = static_cast<platform::Word>(state_.pieceLength + take);
    run.remove_prefix(take);
    if (state_.pieceLength == kPieceLength) WritePiece();
  }
}

void StatementWriter::WritePiece() {
  out_.Text(kPiecePrefix);
  WriteShown(std::string_view(state_.lineBuffer.data(), state_.lineLength));
  out_.Text(kPieceSuffix);
  out_.LineEnd();
  state_.lineLength = 0;
  state_.lineBuffer[0] = '\0';
  // A NUL cuts only its own piece; the next shows its text again.
  state_.statementCut = false;
  state_.pieceLength = 0;
}

void ProgramOutput::ShowLines(std::string_view lines) {
  for (std::size_t end; (end = lines.find(platform::kRedirectedLineEnd)) != lines.npos;) {
    platform::WriteString(lines.substr(0, end));
    platform::WriteLn();
    lines.remove_prefix(end + platform::kRedirectedLineEnd.size());
  }
}

void WriteTemplateLines(ProgramOutput& out, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    out.Text(line);
    out.LineEnd();
  }
}

}  // namespace zankit
