// Turns the characters of the text into line statements as they arrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "convert/conversion_state.h"
#include "convert/language_rules.h"
#include "convert/language_templates.h"
#include "convert/program_output.h"

namespace zankit {

// A statement's prefix goes out with the first of its text, its text as it comes, so memory stays
// the same whatever the length of a line. A NUL ends what is written of a statement: neither it
// nor anything after it up to the line end is written (a Tiny Pascal piece is a statement of its
// own). Characters that come one by one (keys) are collected in the line buffer and written when
// it is full or the line ends, so that no key shows before its line is converted.
class StatementWriter {
 public:
  // Starts the conversion with an empty line buffer (and no carried piece).
  StatementWriter(const LanguageTemplate& language, ConversionState& state, ProgramOutput& out);

  // The common case, a whole line of which nothing is written yet: its statement (with its
  // extras) put together in the output file's buffer at once, the text up to `beforeNul`. False,
  // with nothing written, when that cannot be done: part of the line is written already, Tiny
  // Pascal's pieces, output on the screen, or no room before the buffer is written out. The
  // caller then goes on with AddText and EndLine, which write the same bytes.
  bool WriteWholeLine(std::string_view text, std::size_t beforeNul) {
    if (!fastLines_ || state_.lineHasText) return false;
    // The head and the tail are copied whole, padding included: only what is committed counts.
    const std::size_t headSize = head_.size;
    char* const at = out_.Reserve(headSize + beforeNul + Padded::kSize);
    if (at == nullptr) return false;
    const std::size_t tailSize = tail_.size;
    std::memcpy(at, head_.bytes.data(), Padded::kSize);
    std::memcpy(at + headSize, text.data(), beforeNul);
    std::memcpy(at + headSize + beforeNul, tail_.bytes.data(), Padded::kSize);
    out_.Commit(at + headSize + beforeNul + tailSize);
    if (numbered_) NextLine();
    return true;
  }
  // Text characters of the current line (no line end, no end of the text among them).
  void AddText(std::string_view text);
  // One text character, as ReadChar gives it.
  void AddCharacter(char ch);
  // The line statement of the current line, then the extras.
  void EndLine();
  // The text has ended: a last line without a line end is converted like any other.
  void EndText();

 private:
  void BeginStatement();
  // Writes what a statement shows of `text`, up to a NUL in it or before it.
  void WriteShown(std::string_view text);
  void AddToLineBuffer(std::string_view text);
  void WriteLineBuffer();
  void WritePiece();
  std::string_view Lead() const { return numbered_ ? numbers_.Field() : std::string_view(); }
  void NextLine();

  // A text kept in a field of fixed size, so that it is copied in one move of that size.
  struct Padded {
    static constexpr std::size_t kSize = 32;
    std::array<char, kSize> bytes{};
    std::size_t size = 0;
    bool Set(std::initializer_list<std::string_view> texts);  // false when they do not fit
  };

  const LanguageTemplate& language_;
  ConversionState& state_;
  ProgramOutput& out_;
  const bool pieces_;
  const bool numbered_;
  LineNumbers numbers_;
  // What stands before a line's text in the output file (the lead and the prefix) and after it
  // (the suffix, CR LF and the extras).
  Padded head_;
  Padded tail_;
  bool fastLines_ = false;  // WriteWholeLine may write: no pieces, head and tail fit their fields
};

// Each text followed by a line end, as header, extras and footer are written.
void WriteTemplateLines(ProgramOutput& out, std::span<const std::string_view> lines);

}  // namespace zankit
