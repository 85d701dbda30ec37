#include "platform/core/quoted_name.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>

namespace {

using platform::QuotedName;

TEST(QuotedName, ControlsAndBytesThatAreNoUtf8AreEscaped) {
  struct Case {
    std::string_view name;
    std::string_view quoted;
  };
  const Case cases[] = {
      {"WORK.C", "'WORK.C'"},
      {"", "''"},
      {"with blanks and 'quotes'", "'with blanks and \\'quotes\\''"},
      // A name that would write the clipboard and clear the screen.
      {"x\x1b]52;c;aGk=\a\x1b[2J", "'x\\033]52;c;aGk=\\a\\033[2J'"},
      {"\a\b\t\n\v\f\r", "'\\a\\b\\t\\n\\v\\f\\r'"},
      {std::string_view("\0\x01\x1f\x7f", 4), "'\\000\\001\\037\\177'"},
      {"back\\slash", "'back\\\\slash'"},
      {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", "'caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80'"},
      {"\x9b"
       "2J",
       "'\\x9b2J'"},  // a lone C1 byte, as in Latin-1
      {"\xc2\x9b"
       "2J",
       "'\\xc2\\x9b2J'"},                              // C1 CSI written as UTF-8
      {"\xc2\x85\xc2\xa0", "'\\xc2\\x85\xc2\xa0'"},    // NEL escaped, no-break space kept
      {"\xc0\xaf", "'\\xc0\\xaf'"},                    // overlong
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},           // a surrogate
      {"\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},  // past U+10FFFF
      {"ab\xe2\x94", "'ab\\xe2\\x94'"},                // cut short at the end
      {"\xe2\x94"
       "a\xe2\x94\x80",
       "'\\xe2\\x94a\xe2\x94\x80'"},  // cut short, then whole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuotedName(c.name), c.quoted) << c.name;
  }
}

// Whatever a name holds, the quoted name is UTF-8 (as the C library reads it) without a single
// control character a terminal could act on.
TEST(QuotedName, NoPairOfBytesComesOutAsAControlOrAsBytesThatAreNoUtf8) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  ASSERT_NE(utf8, locale_t{});
  const locale_t before = uselocale(utf8);
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string name{static_cast<char>(first), static_cast<char>(second)};
      const std::string quoted = QuotedName(name);
      std::mbstate_t state{};
      for (std::size_t at = 0; at < quoted.size();) {
        wchar_t ch = 0;
        const std::size_t length =
            std::mbrtowc(&ch, quoted.data() + at, quoted.size() - at, &state);
        ASSERT_TRUE(length != 0 && length <= 4) << first << " " << second << ": " << quoted;
        ASSERT_FALSE(std::iswcntrl(static_cast<wint_t>(ch))) << first << " " << second;
        at += length;
      }
    }
  }
  uselocale(before);
  freelocale(utf8);
}

}  // namespace
