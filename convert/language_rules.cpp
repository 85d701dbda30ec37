#include "convert/language_rules.h"

#include <cstdint>
#include <string_view>

#include "convert/line_buffer.h"
#include "platform/inout.h"

namespace zankit {
namespace {

constexpr std::string_view kPiecePrefix = "write('";
constexpr std::string_view kPieceSuffix = "');";

// Every 15 text characters, counted across line ends, go out as a write statement of their
// own, so the line buffer never holds more than 15 and a line of any length fits.
class TinyPascalPieces final : public LineRule {
 public:
  std::size_t Room(const ConversionState& state) const override {
    return kPieceLength - state.pieceLength;
  }
  void AfterCharacters(ConversionState& state, std::size_t count) override {
    state.pieceLength = static_cast<platform::Word>(state.pieceLength + count);
    if (state.pieceLength < kPieceLength) return;
    platform::WriteString(kPiecePrefix);
    WriteLineBuffer(state);
    platform::WriteString(kPieceSuffix);
    platform::WriteLn();
    EmptyLineBuffer(state);
    state.pieceLength = 0;
  }
};

// Numbers 10, 20, 30, ... right-aligned in 5 columns. They go on past 65535, so that no two
// lines of a long text share a number.
class GwBasicLineNumbers final : public LineRule {
 public:
  void BeginStatement() override { platform::WriteLongNumber(lineNumber_, kNumberWidth); }
  void EndStatement() override { lineNumber_ += kNumberStep; }

 private:
  static constexpr int kNumberWidth = 5;
  static constexpr std::uint64_t kNumberStep = 10;
  std::uint64_t lineNumber_ = 10;
};

}  // namespace

std::unique_ptr<LineRule> MakeLineRule(SpecialRule rule) {
  switch (rule) {
    case SpecialRule::kPieces:
      return std::make_unique<TinyPascalPieces>();
    case SpecialRule::kLineNumbers:
      return std::make_unique<GwBasicLineNumbers>();
    case SpecialRule::kNone:
      break;
  }
  return std::make_unique<LineRule>();
}

}  // namespace zankit
