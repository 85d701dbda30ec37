// The InOut and Terminal modules: text to the current window (or a redirected output file) and
// characters, words and numbers from the keyboard (or a redirected input file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/pc.h"

namespace platform {

// Text up to its first NUL, at the cursor of the current window, or into the redirected output.
void WriteString(std::string_view text);
void Write(char ch);
// Ends the line: the cursor to the start of the next row (scrolling at the bottom), or CR LF into
// the redirected output.
void WriteLn();

// Always on the current window, also while output is redirected.
void TerminalWriteString(std::string_view text);
void TerminalWriteLn();

// The unsigned number right-aligned in a field of `width` (blanks in front), never cut.
void WriteNumber(std::uint32_t value, int width);
void WriteLongNumber(std::uint64_t value, int width);
// Upper-case hexadecimal with leading zeros to `width` digits, never cut.
void WriteHexNumber(std::uint32_t value, int width);

// The next character: from the redirected input file, or one key without echo. Enter gives 1EH;
// a function or cursor key gives 0, and its scan code on the next call.
char ReadChar();

// Skips blanks and control characters, then reads with echo up to a blank or control character,
// keeping at most `capacity` characters (further ones are neither shown nor kept). Backspace
// erases one character, DEL all of them; Esc erases them and yields the empty word.
std::string ReadWord(std::size_t capacity);

// A word as ReadWord reads it, converted to a 16-bit unsigned number. A word that begins with a
// non-digit gives 0; digits followed by other characters give the number of the digits; both fail.
// A value above 65535 fails and gives 0.
struct NumberRead {
  Word value = 0;
  bool done = false;
};
NumberRead ReadNumber();

// Input and output back on the keyboard and the screen, no scan code pending, the long work
// checks for Ctrl-C due at once: as at start.
void ResetConsoleState();

// The longest word ReadNumber reads.
constexpr std::size_t kNumberWordLength = 20;

}  // namespace platform
