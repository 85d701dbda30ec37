// The README's commands for running the generated programs, exactly as written there and in the
// user's environment: each row of its table converts a text with zankit convert and builds and
// runs the program, once on a terminal, where the text must appear, and once as from a script,
// standard input not a terminal and the output redirected to a file, which must hold the text.
// A toolchain that is not installed is reported as skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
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

// The program a command runs, past a leading `env -u NAME ...`.
std::string ToolOf(const std::string& command) {
  std::istringstream words(command);
  std::string word;
  words >> word;
  if (word != "env") return word;
  while (words >> word && word == "-u") words >> word;
  return word;
}

TEST(ReadmeCommands, EachRowConvertsBuildsAndPrintsTheText) {
  const std::string zankitDir =
      std::string(ZANKIT_BIN).substr(0, std::string(ZANKIT_BIN).rfind('/'));
  int ran = 0;
  for (const Row& row : ReadmeRows()) {
    if (row.run.empty()) continue;  // the README explains instead
    const std::string tool = ToolOf(row.run);
    if (!OnPath(tool)) {
      std::cout << tool << " is not installed: " << row.language << " not run\n";
      continue;
    }
    ++ran;
    for (const bool toAFile : {false, true}) {
      SCOPED_TRACE(row.language + ": " + row.convert + "; " + row.run +
                   (toAFile ? " (from a script, into a file)" : " (on a terminal)"));
      TempDirectory dir;
      dir.File("HELLO.TXT", "Hello, world!\r\nPlain text.\r\n");
      const std::string run = toAFile ? "{ " + row.run + "; } < /dev/null > OUT.TXT" : row.run;
      PtyOptions options;
      options.argv = {"/bin/sh", "-c", row.convert + " && " + run + " && echo '<done>'"};
      options.cwd = dir.path();
      options.rows = 50;
      options.cols = 200;
      // The user's environment as it is, LIBRARY_PATH included; a HOME of its own, so that the
      // interpreters' files stay in the test's directory. Where the test has no LIBRARY_PATH it
      // gets one, as a CUDA set-up gives it, since that is what breaks gm2.
      const char* path = std::getenv("PATH");
      options.env = {{"PATH", zankitDir + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                     {"HOME", dir.path()}};
      if (std::getenv("LIBRARY_PATH") == nullptr) {
        options.env.emplace_back("LIBRARY_PATH", dir / "lib");
      }
      PtyScreen term(options);
      EXPECT_TRUE(term.WaitForText("<done>", std::chrono::seconds(120))) << term.Dump();
      const std::string shown =
          toAFile ? testing_support::ReadWholeFile(dir / "OUT.TXT") : term.Dump();
      EXPECT_NE(shown.find("Hello, world!"), std::string::npos) << term.Dump();
      EXPECT_NE(shown.find("Plain text."), std::string::npos) << term.Dump();
      EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
    }
  }
  if (ran == 0) GTEST_SKIP() << "none of the README's toolchains is installed";
}

}  // namespace
