// The PC's code page and the host's text on the PC screen.
#include "platform/core/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Cp437FromHostText;

// Each row pairs host bytes with the expected screen bytes. Characters in the code page become one
// byte, others become '?', while controls, malformed UTF-8 and UTF-8 encoded C1 controls come out
// as visible escapes. Backslashes are doubled, so a literal \033 stays distinct from an escaped
// ESC.
TEST(Cp437, HostTextShowsItsGlyphsAndWritesOutWhatCouldActOnATerminal) {
  struct Case {
    const char* what;
    // A std::string carries its own length, which the octal case needs: its five bytes begin with
    // NUL, where a C string would end.
    std::string host;
    std::string shown;  // code page 437 bytes
  } cases[] = {
      {"plain ASCII", "/dev/lp0: No such file", "/dev/lp0: No such file"},
      {"letters the PC has", "caf\xc3\xa9 \xe2\x95\x90\xc3\x9f", "caf\x82 \xcd\xe1"},
      {"a character the PC has not", "\xe4\xb8\xad.txt", "?.txt"},
      {"controls by name", "\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
      {"other controls and DEL in octal", std::string("\x00\x01\x1b\x1f\x7f", 5),
       "\\000\\001\\033\\037\\177"},
      {"a backslash", "a\\033", "a\\\\033"},
      {"OSC 52 and a title", "\x1b]52;c;aGk=\a\x1b]0;t\x1b\\",
       "\\033]52;c;aGk=\\a\\033]0;t\\033\\\\"},
      {"a stray C1 byte",
       "x\x9b"
       "2J",
       "x\\x9b2J"},
      {"a C1 control written as UTF-8",
       "x\xc2\x9b"
       "2J",
       "x\\xc2\\x9b2J"},
      {"a lead byte cut short at the end", "ab\xe2\x95", "ab\\xe2\\x95"},
      {"an overlong form", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a stray continuation byte before a good character", "\x80\xc3\xa9", "\\x80\x82"},
  };
  for (const Case& c : cases) {
    // The label identifies the failing row.
    EXPECT_EQ(Cp437FromHostText(c.host), c.shown) << c.what;
  }
}

}  // namespace
