// The converter as a command of its own: zankit convert LANGUAGE TEXT [OUTPUT].
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "convert/language_templates.h"

namespace zankit {

// The language a word names: the language menu's letter (m, p, t, l, c, q, g, d) or its name
// (modula2, pascal, tinypascal, lisp, c, quickbasic, gwbasic, batch), in either case.
std::optional<Language> LanguageNamed(std::string_view word);

// Converts as the file tool's Convert does, byte for byte, without the screen. `args` are the
// arguments after "convert": LANGUAGE, TEXT ("-": standard input) and OUTPUT (none or "-":
// standard output; a name ending in a full stop gets the language's extension). Every failure is
// one line on standard error: 2 for a wrong command line, 1 when a file cannot be read, created or
// written; an output file that does not get the whole program is removed, also when a signal ends
// the command. Returns the exit code.
int RunConvertCommand(std::span<char* const> args);

}  // namespace zankit
