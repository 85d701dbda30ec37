// Code page 437: the glyph of every byte of the PC character set, and the way back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/pc.h"

namespace platform {

// The UTF-8 text of the glyph the PC shows for a byte. Control bytes map to their glyphs
// (01H is a smiling face, 1EH a triangle), so none of them ever reaches a terminal raw.
std::string_view Cp437ToUtf8(Byte b);

// The byte whose glyph is this code point, if code page 437 has one.
std::optional<Byte> UnicodeToCp437(char32_t codePoint);

// A host's text (UTF-8: a path, a message of the system or of a command) as the PC screen can show
// it, a byte a column: each character becomes the byte of its glyph, "?" where code page 437 has
// none. A control character, and a byte that is no UTF-8, is written out as coreutils quote names
// (\a \b \t \n \v \f \r by name, another C0 control or DEL in octal as \033, a stray byte or the
// bytes of a C1 control as \x9b) and a backslash as \\, so the text can neither act on the screen
// nor reach the terminal as a control, and reads back unambiguously.
std::string Cp437FromHostText(std::string_view utf8);

}  // namespace platform
