// zankit's printer tool on a pseudo-terminal: what the user sees, what reaches the printer, and
// how the program ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/pty_screen.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/zankit-printer-pty-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string Path(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

PtyOptions Zankit(const std::string& printer) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC"};
  options.env = {{"ZANKIT_PRINTER", printer}};
  return options;
}

constexpr int kPromptRow = 23;
constexpr std::string_view kPrompt = "Enter Selection --> ";

// Opens the printer tool and waits at its prompt.
void EnterPrinterTool(PtyScreen& term) {
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("p");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  ASSERT_TRUE(term.WaitUntil([&] { return term.CursorCol() == 21; })) << term.Dump();
}

// Types a selection and waits until the menu is back, the selection scrolled up behind it.
void Select(PtyScreen& term, char key) {
  term.Type(std::string(1, key));
  ASSERT_TRUE(term.WaitForRowText(5, 1, std::string(kPrompt) + key)) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
}

void QuitToTheEnd(PtyScreen& term) {
  term.Type("q");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

TEST(PrinterOnTerminal, SelectionsReachThePrinterFileAndTheMenuBoxShows) {
  TempDir dir;
  const std::string out = dir.Path("printer");
  { std::ofstream create(out); }
  PtyScreen term(Zankit(out));
  EnterPrinterTool(term);
  EXPECT_EQ(term.Text(6, 1, 60), "        ----------------------------------------------------");
  EXPECT_EQ(term.Text(7, 1, 60), "        |   Printer Control Codes  [Epson FX-80]           |");
  EXPECT_EQ(term.Text(17, 1, 60), "        |  [9] - 15 space left margin with condensed type  |");
  Select(term, '8');
  Select(term, '4');
  QuitToTheEnd(term);
  EXPECT_EQ(ReadFile(out), "\x1b\x57\x01\x0f\x1b\x48");
}

TEST(PrinterOnTerminal, CommandPrinterGetsEachJobOnItsInput) {
  TempDir dir;
  const std::string out = dir.Path("out");
  PtyScreen term(Zankit("|cat >> '" + out + "'"));
  EnterPrinterTool(term);
  Select(term, 'r');
  Select(term, '9');
  QuitToTheEnd(term);
  EXPECT_EQ(ReadFile(out), "\x1b\x40\x0f\x1b\x6c\x0f");
}

TEST(PrinterOnTerminal, DefaultQueueOutputStaysOffTheScreen) {
  TempDir dir;
  const std::string got = dir.Path("got");
  {
    std::ofstream lp(dir.Path("lp"));
    lp << "#!/bin/sh\ncat > '" << got << "'\necho 'request id is fx80-7 (1 file(s))'\n"
       << "echo 'lp: CHATTER' >&2\n";
  }
  chmod(dir.Path("lp").c_str(), 0755);
  PtyOptions options = Zankit("");
  options.env = {{"PATH", dir.Path("") + ":/usr/bin:/bin"}};
  options.unsetEnv.push_back("ZANKIT_PRINTER");
  PtyScreen term(options);
  EnterPrinterTool(term);
  Select(term, '1');
  ASSERT_TRUE(term.Settle()) << term.Dump();
  EXPECT_EQ(term.RawOutput().find("request id"), std::string::npos);
  EXPECT_EQ(term.RawOutput().find("CHATTER"), std::string::npos);
  QuitToTheEnd(term);
  EXPECT_EQ(ReadFile(got), "\x0c");
}

TEST(PrinterOnTerminal, AbortAtNotReadyEndsWithExitCodeEight) {
  for (std::string printer : {"/dev/full", "missing"}) {
    TempDir dir;
    if (printer == "missing") printer = dir.Path("missing");
    PtyScreen term(Zankit(printer));
    EnterPrinterTool(term);
    term.Type("1");
    ASSERT_TRUE(term.WaitForRowText(kPromptRow - 1, 1, "Not ready error writing device PRN"))
        << term.Dump();
    ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, "Abort, Retry, Ignore, Fail?")) << term.Dump();
    EXPECT_EQ(term.Text(kPromptRow - 2, 1, 21), "Enter Selection --> 1");
    term.Type("A");
    EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
    EXPECT_EQ(term.Text(kPromptRow - 1, 1, 28), "Abort, Retry, Ignore, Fail?A");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
  }
}

TEST(PrinterOnTerminal, RetryThenIgnoreGoesBackToTheMenu) {
  TempDir dir;
  const std::string missing = dir.Path("missing");
  PtyScreen term(Zankit(missing));
  EnterPrinterTool(term);
  term.Type("6");
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, "Abort, Retry, Ignore, Fail?")) << term.Dump();
  term.Type("r");
  // The second try fails as the first did, and asks again below the first answer.
  ASSERT_TRUE(term.WaitForRowText(kPromptRow - 2, 1, "Abort, Retry, Ignore, Fail?r"))
      << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kPromptRow - 1, 1, "Not ready error writing device PRN"))
      << term.Dump();
  term.Type("i");
  ASSERT_TRUE(term.WaitForRowText(5, 1, "Abort, Retry, Ignore, Fail?i")) << term.Dump();
  ASSERT_TRUE(term.WaitForRowText(kPromptRow, 1, kPrompt)) << term.Dump();
  QuitToTheEnd(term);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
