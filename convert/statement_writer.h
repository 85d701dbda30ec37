// Turns the text of each line into line statements as it arrives, in runs.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "convert/conversion_state.h"
#include "convert/language_rules.h"
#include "convert/language_templates.h"
#include "convert/program_output.h"
#include "platform/console/redirected_stream.h"

namespace zankit {

// A statement's head (the line number and the prefix) goes out with the first run of its text,
// each run as it comes, so memory stays the same whatever the length of a line: a line that
// crosses a block of the text simply arrives as two runs, and keys as runs of one. A NUL ends
// what is written of a statement: neither it nor anything after it up to the line end is written
// (a Tiny Pascal piece is a statement of its own). Runs are cut only where a rule demands it: in
// front of a NUL, by whoever gives them, and into Tiny Pascal's 15-character pieces, which are
// gathered in the line buffer.
class StatementWriter {
 public:
  // Starts the conversion with an empty line buffer (and no carried piece).
  StatementWriter(const LanguageTemplate& language, ConversionState& state, ProgramOutput& out);

  // Text characters of the current line (no line end, no end of the text among them), a NUL
  // only as the first of them. Inline, as it runs for every line of the text.
  void AddText(std::string_view run) {
    if (run.empty()) return;
    state_.lineHasText = true;
    if (pieces_) {
      AddToPiece(run);
      return;
    }
    BeginStatement();
    if (run.front() == '\0') state_.statementCut = true;
    if (!state_.statementCut) out_.Text(run);
  }
  // The line statement of the current line, then the extras.
  void EndLine() {
    if (pieces_) WriteLineBuffer();
    BeginStatement();
    out_.Lines(tail_);
    if (numbered_) NextNumber();
    state_.lineHasText = false;
    state_.statementStarted = false;
    state_.statementCut = false;
  }
  // The text has ended: a last line without a line end is converted like any other.
  void EndText();

 private:
  void BeginStatement() {
    if (state_.statementStarted) return;
    out_.Text(head_);
    state_.statementStarted = true;
  }
  // Writes what a statement shows of `text`, up to a NUL in it or before it.
  void WriteShown(std::string_view text);
  void AddToPiece(std::string_view run);
  void WritePiece();
  void WriteLineBuffer();
  void NextNumber();
  void SetHead();

  const LanguageTemplate& language_;
  ConversionState& state_;
  ProgramOutput& out_;
  const bool pieces_;
  const bool numbered_;
  LineNumbers numbers_;
  // What stands before a line's text in the output file (the lead and the prefix) and after it
  // (the suffix, its line end and the extras with theirs), each put out in one copy.
  ChunkedText head_;
  ChunkedText tail_;
};

// Each text followed by a line end, as header, extras and footer are written.
void WriteTemplateLines(ProgramOutput& out, std::span<const std::string_view> lines);

}  // namespace zankit
