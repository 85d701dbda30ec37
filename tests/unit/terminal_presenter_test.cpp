// The message a too-small terminal shows, cut into lines at its blanks.
#include "platform/video/terminal_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Blanks at a cut, doubled or at the end vanish, and empty text gives no lines at all. At width 14
// the first line stops after 12 characters because " this" would make 17. Width 0 still puts one
// character on each line, so cutting always advances.
TEST(WrapWords, CutsAtBlanksAndOnlyAWordLongerThanALineInside) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"needs 80x25; this one has 70x20.", 40, {"needs 80x25; this one has 70x20."}},
      {"needs 80x25; this one has 70x20.", 14, {"needs 80x25;", "this one has", "70x20."}},
      {"one two", 7, {"one two"}},
      {"one two", 6, {"one", "two"}},
      {"abcdefghij kl", 4, {"abcd", "efgh", "ij", "kl"}},
      {"ab  cd ", 2, {"ab", "cd"}},
      {"ab", 0, {"a", "b"}},
      {"", 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    EXPECT_EQ(platform::WrapWords(c.text, c.width), c.lines);
  }
}

}  // namespace
