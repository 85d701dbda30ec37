#include "convert/language_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "convert/line_buffer.h"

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
  void AfterCharacters(ConversionState& state, ProgramOutput& out, std::size_t count) override {
    state.pieceLength = static_cast<platform::Word>(state.pieceLength + count);
    if (state.pieceLength < kPieceLength) return;
    out.Text(kPiecePrefix);
    WriteLineBuffer(state, out);
    out.Text(kPieceSuffix);
    out.LineEnd();
    EmptyLineBuffer(state);
    state.pieceLength = 0;
  }
};

// Numbers 10, 20, 30, ... right-aligned in 5 columns. They go on past 65535, so that no two
// lines of a long text share a number.
class GwBasicLineNumbers final : public LineRule {
 public:
  // Blanks in front of the digits up to the width; a longer number is never cut.
  void BeginStatement(ProgramOutput& out) override {
    std::array<char, kNumberWidth + 20> field;  // 20: the digits of the largest number
    field.fill(' ');
    char* const digits = field.data() + kNumberWidth;
    char* const end = std::to_chars(digits, field.data() + field.size(), lineNumber_).ptr;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    out.Text(std::string_view(digits - (kNumberWidth - std::min(count, kNumberWidth)), end));
  }
  void EndStatement() override { lineNumber_ += kNumberStep; }

 private:
  static constexpr std::size_t kNumberWidth = 5;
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
