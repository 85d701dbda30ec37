// Turns the characters of the text into line statements as they arrive.
#pragma once

#include "convert/conversion_state.h"
#include "convert/language_rules.h"
#include "convert/language_templates.h"
#include "convert/program_output.h"
#include "platform/files/redirection.h"

namespace zankit {

// A statement's prefix goes out when its buffer first fills or its line ends, the text after it
// each time the buffer fills, so memory stays the same whatever the length of a line.
class StatementWriter {
 public:
  // Starts the conversion with an empty line buffer (and no carried piece).
  StatementWriter(const LanguageTemplate& language, LineRule& rule, ConversionState& state,
                  ProgramOutput& out);

  void AddCharacter(char ch);
  // Reads a run of plain text characters straight into the line buffer, and the line end or end
  // of the text behind it (its `end`, not yet acted on). Nothing read, and no end: the next
  // character must come through ReadChar (the keyboard).
  platform::RedirectedInput::Run AddTextRun();
  // The line statement of the current line, then the extras.
  void EndLine();
  // The text has ended: a last line without a line end is converted like any other.
  void EndText();

 private:
  void BeginStatement();
  // A full buffer is written out as part of the statement, to make room.
  void MakeRoom();

  const LanguageTemplate& language_;
  LineRule& rule_;
  ConversionState& state_;
  ProgramOutput& out_;
};

// Each text followed by a line end, as header, extras and footer are written.
void WriteTemplateLines(ProgramOutput& out, std::span<const std::string_view> lines);

}  // namespace zankit
