// The README's commands for running the generated programs, exactly as written there: each row of
// its table converts a text with zankit convert and builds and runs the program, on a terminal
// (PC-BASIC prints only to one), and the text must appear. A toolchain that is not installed is
// reported as skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::OnPath;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::TempDirectory;

constexpr std::string_view kSection = "## Running the generated programs";

struct Row {
  std::string language;
  std::string convert;
  std::string run;  // empty: the README gives no single command
};

// The text of the first `code` span in a table cell, or "".
std::string CodeIn(std::string_view cell) {
  const std::size_t open = cell.find('`');
  if (open == std::string_view::npos) return "";
  const std::size_t close = cell.find('`', open + 1);
  return std::string(cell.substr(open + 1, close - open - 1));
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t at = line.find('|') + 1;
  for (std::size_t next; (next = line.find('|', at)) != std::string::npos; at = next + 1) {
    cells.push_back(line.substr(at, next - at));
  }
  return cells;
}

std::vector<Row> ReadmeRows() {
  const std::string readme = testing_support::ReadWholeFile(README_PATH);
  std::size_t at = readme.find(kSection);
  std::vector<Row> rows;
  if (at == std::string::npos) return rows;
  at = readme.find("\n|", at);
  while (at != std::string::npos && at + 1 < readme.size() && readme[at + 1] == '|') {
    const std::size_t end = readme.find('\n', at + 1);
    const std::vector<std::string> cells = Cells(readme.substr(at + 1, end - at - 1));
    if (cells.size() == 3 && cells[1].find("zankit convert") != std::string::npos) {
      const std::string run =
          cells[2].find_first_not_of(' ') == cells[2].find('`') ? CodeIn(cells[2]) : std::string();
      rows.push_back({cells[0], CodeIn(cells[1]), run});
    }
    at = end;
  }
  return rows;
}

TEST(ReadmeCommands, TheTableNamesEveryLanguage) {
  const std::vector<Row> rows = ReadmeRows();
  ASSERT_EQ(rows.size(), 8u);
  for (const Row& row : rows)
    EXPECT_EQ(row.convert.rfind("zankit convert ", 0), 0u) << row.language;
}

TEST(ReadmeCommands, EachRowConvertsBuildsAndPrintsTheText) {
  const std::string zankitDir =
      std::string(ZANKIT_BIN).substr(0, std::string(ZANKIT_BIN).rfind('/'));
  int ran = 0;
  for (const Row& row : ReadmeRows()) {
    SCOPED_TRACE(row.language + ": " + row.convert + "; " + row.run);
    if (row.run.empty()) continue;  // the README explains instead
    const std::string tool = row.run.substr(0, row.run.find(' '));
    if (!OnPath(tool)) {
      std::cout << tool << " is not installed: " << row.language << " not run\n";
      continue;
    }
    ++ran;
    TempDirectory dir;
    dir.File("HELLO.TXT", "Hello, world!\r\nPlain text.\r\n");
    PtyOptions options;
    options.argv = {"/bin/sh", "-c", row.convert + " && " + row.run + " && echo '<done>'"};
    options.cwd = dir.path();
    options.rows = 50;
    options.cols = 200;
    const char* path = std::getenv("PATH");
    options.env = {{"PATH", zankitDir + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                   {"HOME", dir.path()}};
    options.unsetEnv = {"LIBRARY_PATH"};
    PtyScreen term(options);
    EXPECT_TRUE(term.WaitForText("<done>", std::chrono::seconds(120))) << term.Dump();
    EXPECT_TRUE(term.WaitForText("Hello, world!")) << term.Dump();
    EXPECT_TRUE(term.WaitForText("Plain text.")) << term.Dump();
    EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
  }
  if (ran == 0) GTEST_SKIP() << "none of the README's toolchains is installed";
}

}  // namespace
