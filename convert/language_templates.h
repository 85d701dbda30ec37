// The language templates: the fixed texts each of the eight emitters writes.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace zankit {

// In the order of the language menu.
enum class Language {
  kModula2,
  kPascal,
  kTinyPascal,
  kLisp,
  kC,
  kQuickBasic,
  kGwBasic,
  kBatchFile,
};
constexpr std::size_t kLanguageCount = 8;

// What one language does besides writing its texts.
enum class SpecialRule {
  kNone,
  kPieces,       // Tiny Pascal writes long lines in pieces of 15 characters
  kLineNumbers,  // GW-BASIC numbers its lines 10, 20, 30, ...
};

// Every text is written exactly as it stands, blanks at the end included. A line is a text
// followed by a line end.
struct LanguageTemplate {
  std::string_view screenTitle;  // in the Action window
  // Three lines in the Action window, or none when the first is empty; the last is followed by a
  // line end only when previewEndsLine.
  std::array<std::string_view, 3> preview;
  bool previewEndsLine;
  std::string_view hint;                     // in the Input window, before "out> "
  std::string_view extension;                // appended to an output name that ends in a full stop
  std::span<const std::string_view> header;  // lines before the first line statement
  // A line statement: the prefix, the text of the line, the suffix and a line end.
  std::string_view prefix;
  std::string_view suffix;
  std::span<const std::string_view> extras;  // lines after each line statement
  std::span<const std::string_view> footer;  // lines after the text has ended
  SpecialRule rule;
};

const LanguageTemplate& TemplateOf(Language language);

}  // namespace zankit
