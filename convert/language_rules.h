// The two rules that one language each has besides its template.
#pragma once

#include <cstddef>
#include <memory>

#include "convert/conversion_state.h"
#include "convert/language_templates.h"
#include "convert/program_output.h"

namespace zankit {

class LineRule {
 public:
  virtual ~LineRule() = default;
  // Right before the prefix of each line statement.
  virtual void BeginStatement(ProgramOutput&) {}
  // After each line statement and its extras.
  virtual void EndStatement() {}
  // How many more text characters the line buffer may take before AfterCharacters must see them.
  virtual std::size_t Room(const ConversionState&) const { return kLineBufferCapacity; }
  // After text characters (at most Room) have been placed in the line buffer.
  virtual void AfterCharacters(ConversionState&, ProgramOutput&, std::size_t /*count*/) {}
};

// A fresh rule for one conversion: its counts start anew.
std::unique_ptr<LineRule> MakeLineRule(SpecialRule rule);

// Tiny Pascal's pieces.
constexpr std::size_t kPieceLength = 15;

}  // namespace zankit
