// Names and arguments as messages on standard error quote them: between apostrophes, with every
// byte that could act on a terminal written out as an escape, as ls and the GNU tools show them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// 'name', where control characters (C0, DEL, and C1 written as UTF-8) and bytes that are not
// UTF-8 are escaped: \a \b \t \n \v \f \r for those that have one, \033 and the like for the
// other controls below DEL and DEL itself (\177), \x9b for each byte of a C1 control or of an
// invalid sequence; a backslash and an apostrophe get a backslash in front, so that every escape
// reads back as one byte and the name ends at the closing apostrophe.
// Printable UTF-8 stays as it is.
std::string QuotedName(std::string_view name);

// What stands for a character of a host's text that is neither a control nor a backslash, given
// its UTF-8 and its code point: appended to `out`.
using KeepCharacter = void (*)(std::string& out, std::string_view character, char32_t codePoint);

// Appends a host's text (UTF-8: a name, a message of the system or of a command) to `out` with its
// control characters and the bytes that are no UTF-8 written out as QuotedName writes them, and a
// backslash as \\; every other character is handed to `keep`.
void AppendWrittenOut(std::string& out, std::string_view text, KeepCharacter keep);

}  // namespace platform
