/*
 * Holds the fixed texts of the eight languages as constants, one LanguageTemplate each, looked up
 * by TemplateOf. Header and footer frame the program, while prefix, suffix and extras are repeated
 * for every line of the text. The spans and views point at the constants above the table and at
 * literals, so a template can be kept by reference for as long as the program runs.
 */
#include "convert/language_templates.h"

namespace zankit {
namespace {

constexpr std::string_view kModula2Header[] = {"MODULE Work;",
                                               "FROM InOut IMPORT WriteString, WriteLn;", "BEGIN"};
// WriteString does not end the line it prints, so a WriteLn has to follow every statement.
constexpr std::string_view kModula2Extras[] = {"WriteLn;"};
constexpr std::string_view kModula2Footer[] = {"WriteLn;", "END Work."};

constexpr std::string_view kPascalHeader[] = {"PROGRAM Work (INPUT,OUTPUT);", "BEGIN"};
constexpr std::string_view kPascalFooter[] = {"END."};

constexpr std::string_view kTinyPascalHeader[] = {"function MAIN (input,output);", "begin"};
constexpr std::string_view kTinyPascalFooter[] = {"end;"};

// One line with no text, which is not the same as kNone: as extras it puts a blank line after each
// statement, where kNone writes nothing at all.
constexpr std::string_view kEmptyLine[] = {""};

constexpr std::string_view kCHeader[] = {"#include \"stdio.h\"", "main()", "{"};
// The empty first entry gives a blank line before the closing brace.
constexpr std::string_view kCFooter[] = {"", "}"};

constexpr std::string_view kBatchHeader[] = {"@echo off"};

// For languages without a header, extras or footer; loops over it do nothing.
constexpr std::span<const std::string_view> kNone;

// Modula-2 has its own copy of this text because its line ends in a blank, and texts are written
// exactly as they stand.
constexpr std::string_view kPreviewHeading = "* The first & last lines will be:";

// Indexed by the value of Language, so the entries must keep the order of that enum. For Tiny
// Pascal the prefix and suffix here serve only the rest of a line, after its full pieces: as the
// first line, 20 characters become a write of 15 and then a writeln of 5. Extras of more than one
// line would still be written, but would rule out the writer's whole-line path.
constexpr LanguageTemplate kTemplates[kLanguageCount] = {
    {
        .screenTitle = "Text-to-Modula-2 source file ",
        .preview = {"* The first & last lines will be: ", "* MODULE Work;", "* END Work."},
        .previewEndsLine = false,
        .hint = "[MOD]->",
        .extension = "MOD",
        .header = kModula2Header,
        .prefix = "WriteString(\"",
        .suffix = "\");",
        .extras = kModula2Extras,
        .footer = kModula2Footer,
        .rule = SpecialRule::kNone,
    },
    {
        .screenTitle = "Text-to-Pascal source file ",
        .preview = {kPreviewHeading, "* PROGRAM Work (INPUT,OUTPUT);", "* END."},
        .previewEndsLine = true,
        .hint = "[PAS]->",
        .extension = "PAS",
        .header = kPascalHeader,
        .prefix = "WRITELN('",
        .suffix = "');",
        .extras = kEmptyLine,
        .footer = kPascalFooter,
        .rule = SpecialRule::kNone,
    },
    {
        .screenTitle = "Text-to-TinyPascal source file ",
        .preview = {kPreviewHeading, "* function MAIN (input,output);", "* end;"},
        .previewEndsLine = true,
        .hint = "[PAS]->",
        .extension = "PAS",
        .header = kTinyPascalHeader,
        .prefix = "writeln('",
        .suffix = "');",
        .extras = kEmptyLine,
        .footer = kTinyPascalFooter,
        .rule = SpecialRule::kPieces,
    },
    {
        .screenTitle = "Text-to-LISP  source file",
        .preview = {},
        .previewEndsLine = false,
        .hint = "[LSP]->",
        .extension = "LSP",
        .header = kNone,
        .prefix = "(PRINT \"",
        .suffix = "\")",
        .extras = kNone,
        .footer = kNone,
        .rule = SpecialRule::kNone,
    },
    {
        .screenTitle = "Text - to - C source file",
        .preview = {},
        .previewEndsLine = false,
        .hint = "[C]->",
        .extension = "C",
        .header = kCHeader,
        .prefix = "printf(\"",
        .suffix = "\\n\");",
        .extras = kNone,
        .footer = kCFooter,
        .rule = SpecialRule::kNone,
    },
    {
        .screenTitle = "Text-to-BASIC source file",
        .preview = {},
        .previewEndsLine = false,
        .hint = "[BAS]->",
        .extension = "BAS",
        .header = kNone,
        .prefix = "PRINT\"",
        .suffix = "\"",
        .extras = kNone,
        .footer = kNone,
        .rule = SpecialRule::kNone,
    },
    {
        .screenTitle = "Text-to-GWBASIC source file",
        .preview = {},
        .previewEndsLine = false,
        .hint = "[BAS]->",
        .extension = "BAS",
        .header = kNone,
        // Follows the line number, which the line-number rule writes.
        .prefix = "  PRINT\"",
        .suffix = "\"",
        .extras = kNone,
        .footer = kNone,
        .rule = SpecialRule::kLineNumbers,
    },
    {
        .screenTitle = "Text - to - .bat file",
        .preview = {},
        .previewEndsLine = false,
        .hint = "[BAT]->",
        .extension = "BAT",
        .header = kBatchHeader,
        .prefix = "echo ",
        .suffix = "",
        .extras = kNone,
        .footer = kNone,
        .rule = SpecialRule::kNone,
    },
};

}  // namespace

// The index is not checked: `language` must be one of the eight enumerators.
const LanguageTemplate& TemplateOf(Language language) {
  return kTemplates[static_cast<std::size_t>(language)];
}

}  // namespace zankit
