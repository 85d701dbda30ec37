// Code page 437: the glyph of every byte of the PC character set, and the way back.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/pc.h"

namespace platform {

// The UTF-8 text of the glyph the PC shows for a byte. Control bytes map to their glyphs
// (01H is a smiling face, 1EH a triangle), so none of them ever reaches a terminal raw.
std::string_view Cp437ToUtf8(Byte b);

// The byte whose glyph is this code point, if code page 437 has one.
std::optional<Byte> UnicodeToCp437(char32_t codePoint);

}  // namespace platform
