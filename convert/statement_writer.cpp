/*
 * Builds line statements from text that arrives whole, in parts or by single characters. Parts go
 * straight to the output after whatever the line buffer holds; single characters, and all Tiny
 * Pascal text, pass through that buffer. The flags in ConversionState tell whether the current
 * line has text, whether its prefix is out and whether a NUL has cut it, and EndLine clears all
 * three. EndText must come last, or an unfinished last line is lost.
 */
#include "convert/statement_writer.h"

#include <algorithm>
#include <cstring>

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
  // At most one line of extras, as every template has.
  const std::string_view extra = language.extras.empty() ? "" : language.extras.front();
  const std::string_view extraEnd = language.extras.empty() ? "" : platform::kRedirectedLineEnd;
  // Head and tail are prepared once so that a whole line needs three copies. For Modula-2 the tail
  // is 3 bytes of suffix, 2 of line end, 8 of WriteLn; and 2 more, 15 of the 32 available.
  fastLines_ = !pieces_ && language.extras.size() <= 1 && head_.Set({Lead(), language.prefix}) &&
               tail_.Set({language.suffix, platform::kRedirectedLineEnd, extra, extraEnd});
}

bool StatementWriter::Padded::Set(std::initializer_list<std::string_view> texts) {
  size = 0;
  for (std::string_view text : texts) {
    // Compared with the room left, so the sum cannot overflow. After a failure the field is half
    // filled, which does no harm because fastLines_ turns false and the field is not read.
    if (text.size() > kSize - size) return false;
    if (!text.empty()) std::memcpy(bytes.data() + size, text.data(), text.size());
    size += text.size();
  }
  return true;
}

void StatementWriter::NextLine() {
  if (!numbered_) return;
  // The head contains the number, so it must be rebuilt after each one; a number too long for the
  // field turns whole lines off for good, and the slower path goes on.
  numbers_.Next();
  // What ruled whole lines out at the start (the tail, the extras) still does.
  fastLines_ = fastLines_ && head_.Set({Lead(), language_.prefix});
}

void StatementWriter::AddText(std::string_view text) {
  if (text.empty()) return;
  if (pieces_) {
    AddToLineBuffer(text);
    return;
  }
  // Characters collected earlier come before this text in the line, so they have to go out first.
  WriteLineBuffer();
  BeginStatement();
  WriteShown(text);
  state_.lineHasText = true;
}

void StatementWriter::AddCharacter(char ch) {
  AddToLineBuffer(std::string_view(&ch, 1));
}

void StatementWriter::EndLine() {
  WriteLineBuffer();
  // For an empty line nothing has started the statement yet; without this the suffix would stand
  // alone. pieceLength is deliberately not reset below, since pieces are counted across line ends.
  BeginStatement();
  out_.Text(language_.suffix);
  out_.LineEnd();
  WriteTemplateLines(out_, language_.extras);
  NextLine();
  state_.lineHasText = false;
  state_.statementStarted = false;
  state_.statementCut = false;
}

void StatementWriter::EndText() {
  // A text that ended with a line end has no open line, so no extra empty statement is added.
  if (state_.lineHasText) EndLine();
}

void StatementWriter::BeginStatement() {
  if (state_.statementStarted) return;
  out_.Text(Lead());
  out_.Text(language_.prefix);
  state_.statementStarted = true;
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

// A full buffer is written out as part of the statement, to make room; Tiny Pascal writes a
// piece whenever 15 characters have come.
void StatementWriter::AddToLineBuffer(std::string_view text) {
  while (!text.empty()) {
    if (state_.lineLength == kLineBufferCapacity) WriteLineBuffer();
    std::size_t room = kLineBufferCapacity - state_.lineLength;
    // Stops exactly at the end of a piece. After a first line of 10 characters, the next line's
    // first piece takes only 5. The room is never 0 here, as WritePiece resets the count at 15.
    if (pieces_) room = std::min(room, kPieceLength - state_.pieceLength);
    const std::size_t take = std::min(room, text.size());
    std::memcpy(&state_.lineBuffer[state_.lineLength], text.data(), take);
    state_.lineLength = static_cast<platform::Word>(state_.lineLength + take);
    // lineLength can equal kLineBufferCapacity here, so the array needs one element beyond the
    // capacity.
    state_.lineBuffer[state_.lineLength] = '\0';
    state_.lineHasText = true;
    text.remove_prefix(take);
    if (!pieces_) continue;
    state_.pieceLength = static_cast<platform::Word>(state_.pieceLength + take);
    if (state_.pieceLength == kPieceLength) WritePiece();
  }
}

// What the line buffer holds, as text of the current statement.
void StatementWriter::WriteLineBuffer() {
  if (state_.lineLength == 0) return;
  BeginStatement();
  WriteShown(std::string_view(state_.lineBuffer.data(), state_.lineLength));
  state_.lineLength = 0;
  state_.lineBuffer[0] = '\0';
}

void StatementWriter::WritePiece() {
  // Uses its own prefix and leaves statementStarted alone, so EndLine still writes the template's
  // prefix for the rest of the line, even when that rest is empty.
  out_.Text(kPiecePrefix);
  WriteShown(std::string_view(state_.lineBuffer.data(), state_.lineLength));
  out_.Text(kPieceSuffix);
  out_.LineEnd();
  state_.lineLength = 0;
  state_.lineBuffer[0] = '\0';
  state_.statementCut = false;
  state_.pieceLength = 0;
}

void WriteTemplateLines(ProgramOutput& out, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    out.Text(line);
    out.LineEnd();
  }
}

}  // namespace zankit
