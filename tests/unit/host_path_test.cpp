// DOS names turned into the host paths of the files they name.
#include "platform/files/host_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HostPath, EachCharacterBecomesTheUtf8OfItsGlyph) {
  struct Case {
    std::string dosName;  // code page 437, as typed
    std::string hostPath;
  } cases[] = {
      {"caf\x82.txt", "caf\u00e9.txt"},
      {"r\x82sum\x82.C", "r\u00e9sum\u00e9.C"},
      {"/tmp/dir/a b-c_d.TXT", "/tmp/dir/a b-c_d.TXT"},  // ASCII as it is
      {"\x80\x81\x9c\xe1", "\u00c7\u00fc\u00a3\u00df"},
      {"\xc9\xcd\xbb", "\u2554\u2550\u2557"},  // the box glyphs
      {"\xe0\xfa.\xfb", "\u03b1\u00b7.\u221a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostPath);
    EXPECT_EQ(platform::HostPathOf(c.dosName), c.hostPath);
  }
}

}  // namespace
