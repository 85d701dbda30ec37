// The converter as a command of its own: zankit convert LANGUAGE TEXT [OUTPUT].
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "convert/language_templates.h"

namespace zankit {

// The language a word names: the language menu's letter (m, p, t, l, c, q, g, d) or its name as
// the menu spells it (Modula-2, Pascal, Tiny Pascal, Lisp, C, QuickBasic, GW Basic, DOS batch
// file), in any case, with blanks or hyphens or without them (Tiny-Pascal, GW-BASIC, modula2),
// or the short forms batch, batch file and bat.
std::optional<Language> LanguageNamed(std::string_view word);

// Converts as the file tool's Convert does, byte for byte, without the screen. `args` are the
// arguments after "convert": LANGUAGE, TEXT ("-": standard input) and OUTPUT (none or "-":
// standard output; a name ending in a full stop gets the language's extension). Before "--",
// which ends the options, --help prints `usage`, and any other word starting with "-" (but "-")
// is refused. Every failure is one line on standard error: 2 for a wrong command line, 1 when a
// file cannot be read, created or written; an output file that does not get the whole program is
// removed, also when a signal ends the command. An output whose reader has gone ends the command
// by SIGPIPE without a word, or with 1 where SIGPIPE is ignored. Returns the exit code.
int RunConvertCommand(std::span<char* const> args, std::string_view usage);

}  // namespace zankit
