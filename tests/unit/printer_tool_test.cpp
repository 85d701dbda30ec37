// The printer tool as the user meets it: key p at the main menu, the menu in the main window, and
// the bytes that reach the printer.
#include "printer/printer_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/printer_port.h"
#include "shell/tool_shell.h"
#include "tests/support/headless.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::Headless;
using testing_support::ReadFile;
using testing_support::TempDirectory;
using testing_support::WriteFile;

constexpr std::array<std::string_view, 15> kBox = {
    "        ----------------------------------------------------",
    "        |   Printer Control Codes  [Epson FX-80]           |",
    "        |--------------------------------------------------|",
    "        |  [1] - Formfeed                                  |",
    "        |  [2] - Normal                                    |",
    "        |  [3] - Condensed                                 |",
    "        |  [4] - Single Strike                             |",
    "        |  [5] - Double Strike                             |",
    "        |  [6] - Elite                                     |",
    "        |  [7] - Italic                                    |",
    "        |  [8] - Condensed Double wide                     |",
    "        |  [9] - 15 space left margin with condensed type  |",
    "        |  [r] - reset printer to power-up state           |",
    "        |  [q] - quit to DOS                               |",
    "        ----------------------------------------------------",
};

// The inside of the main window: columns 1 to 78.
std::string Inside(std::string_view text) {
  std::string row(text);
  row.resize(78, ' ');
  return row;
}

std::string Blank() {
  return std::string(78, ' ');
}

// Runs zankit's shell: p, the keys for the printer tool, q back to the shell, n to end.
int RunTool(Headless& h, std::string_view keys) {
  h.keys.Keys("p").Keys(keys).Keys("qn");
  return h.Run(zankit::RunToolShell);
}

// Runs until the script runs out at a key wait, leaving that wait on the screen.
void RunUntilWaiting(Headless& h, std::string_view keys) {
  h.keys.Keys("p").Keys(keys);
  EXPECT_THROW(h.Run(zankit::RunToolShell), platform::ScriptExhausted);
}

std::string Row(const Headless& h, int row) {
  return h.Text(row, 1, 78);
}

// The menu box from row `first`; from its line `fromLine` when the lines before it are elsewhere.
void ExpectBoxFrom(const Headless& h, int first, int fromLine = 0) {
  for (int line = fromLine; line < 15; ++line) {
    EXPECT_EQ(Row(h, first + line - fromLine), Inside(kBox[line])) << "line " << line << "\n"
                                                                   << h.Dump();
  }
}

// The prompt waiting on the last inside row, two empty rows above it.
void ExpectPromptWaiting(const Headless& h) {
  EXPECT_EQ(Row(h, 21), Blank()) << h.Dump();
  EXPECT_EQ(Row(h, 22), Blank());
  EXPECT_EQ(Row(h, 23), Inside("Enter Selection --> "));
  EXPECT_EQ(h.screen.cursorRow(), 23);
  EXPECT_EQ(h.screen.cursorCol(), 21);
}

// Each test gets its own directory and its own printer: by default a command that counts its
// jobs in `jobs` and appends their bytes to `out`, so a test sees both what was sent and how many
// times the printer was opened.
class PrinterToolTest : public ::testing::Test {
 protected:
  PrinterToolTest() : out_(dir_.Path("out")), jobs_(dir_.Path("jobs")) {
    SetPrinter("|echo job >> '" + jobs_ + "'; cat >> '" + out_ + "'");
  }
  ~PrinterToolTest() override { unsetenv(platform::kPrinterVariable); }

  void SetPrinter(const std::string& value) {
    setenv(platform::kPrinterVariable, value.c_str(), 1);
  }
  void ForgetSent() {
    std::filesystem::remove(out_);
    std::filesystem::remove(jobs_);
  }
  std::optional<std::string> Sent() const { return ReadFile(out_); }
  std::optional<std::string> Jobs() const { return ReadFile(jobs_); }

  TempDirectory dir_;
  std::string out_, jobs_;
};

TEST_F(PrinterToolTest, MenuBoxTwoEmptyRowsAndThePrompt) {
  Headless h;
  RunUntilWaiting(h, "");
  // Started at row 11, the 17 line ends scrolled the main window up 5 rows.
  ExpectBoxFrom(h, 6);
  ExpectPromptWaiting(h);
  EXPECT_EQ(h.Text(0, 28, 23), "ZANDORA-KIT version 1.2");
  EXPECT_FALSE(Jobs());
}

TEST_F(PrinterToolTest, EachSelectionSendsExactlyItsBytesAsOneJob) {
  struct Case {
    std::string keys;
    std::string bytes;
    std::string jobs;
  };
  const Case cases[] = {
      {"1", "\x0c", "job\n"},
      {"2", "\x12", "job\n"},
      {"3", "\x0f", "job\n"},
      {"4", "\x1b\x48", "job\n"},
      {"5", "\x1b\x47", "job\n"},
      {"6", "\x1b\x4d", "job\n"},
      {"7", "\x1b\x34", "job\n"},
      {"8", "\x1b\x57\x01\x0f", "job\n"},
      {"9", "\x0f\x1b\x6c\x0f", "job\n"},
      {"r", "\x1b\x40", "job\n"},
      {"84", "\x1b\x57\x01\x0f\x1b\x48", "job\njob\n"},
      {"x1Q", "\x0c", "job\n"},
  };
  for (const Case& c : cases) {
    ForgetSent();
    Headless h;
    EXPECT_EQ(RunTool(h, c.keys), 0) << "keys " << c.keys;
    EXPECT_EQ(Sent(), c.bytes) << "keys " << c.keys;
    EXPECT_EQ(Jobs(), c.jobs) << "keys " << c.keys;
  }
}

TEST_F(PrinterToolTest, RegularFilePrinterHoldsEightThenFourAndNothingMore) {
  WriteFile(out_, "");
  SetPrinter(out_);
  Headless h;
  EXPECT_EQ(RunTool(h, "84"), 0);
  EXPECT_EQ(Sent(), "\x1b\x57\x01\x0f\x1b\x48");
}

TEST_F(PrinterToolTest, QuitFirstOpensNothing) {
  Headless h;
  EXPECT_EQ(RunTool(h, ""), 0);
  EXPECT_FALSE(Jobs());
  EXPECT_FALSE(Sent());
  // Back in the shell: its repeat window.
  EXPECT_EQ(h.Text(0, 28, 23), "ZANDORA-KIT version 1.4");
}

TEST_F(PrinterToolTest, KeysOutsideTheTableSayInvalidCharacterAndSendNothing) {
  // Q and R are not q and r; Up arrives as 0 and then 'H', two invalid characters.
  for (std::string key : {"Q", "R", "0", "\r", "\x1b", "x", " ", "\x1b[A"}) {
    Headless h;
    RunUntilWaiting(h, key);
    EXPECT_EQ(h.Text(5, 1, 18), "Invalid Character.") << "key " << key << "\n" << h.Dump();
    EXPECT_FALSE(Jobs()) << "key " << key;
  }
}

TEST_F(PrinterToolTest, MessageAndFirstBoxLineFillTheRowExactly) {
  Headless h;
  RunUntilWaiting(h, "x");
  EXPECT_EQ(Row(h, 4), Inside("Enter Selection --> x"));
  // 18 + 60 = 78 columns: the cursor went on to the next row by itself, and the line end that
  // followed left that row empty.
  EXPECT_EQ(Row(h, 5), "Invalid Character." + std::string(kBox[0]));
  EXPECT_EQ(Row(h, 6), Blank());
  ExpectBoxFrom(h, 7, 1);
  ExpectPromptWaiting(h);
}

TEST_F(PrinterToolTest, EnterAtThePromptLeavesAnEmptyRowBeforeTheMessage) {
  Headless h;
  RunUntilWaiting(h, "\r");
  EXPECT_EQ(Row(h, 3), Inside("Enter Selection --> "));
  EXPECT_EQ(Row(h, 4), Blank());
  EXPECT_EQ(Row(h, 5), "Invalid Character." + std::string(kBox[0]));
  EXPECT_EQ(Row(h, 6), Blank());
  ExpectBoxFrom(h, 7, 1);
  ExpectPromptWaiting(h);
}

TEST_F(PrinterToolTest, ChosenKeyShowsBehindThePromptAndTheMenuFollows) {
  Headless h;
  RunUntilWaiting(h, "7");
  EXPECT_EQ(Row(h, 5), Inside("Enter Selection --> 7"));
  ExpectBoxFrom(h, 6);
  ExpectPromptWaiting(h);
  EXPECT_EQ(Sent(), "\x1b\x34");
}

// Watches the screen as the user sees it: the first time the key typed shows behind the prompt,
// it notes whether the job's wait note shows too, and lets the held job go.
class FirstShowingOfTheKey : public platform::Presenter {
 public:
  explicit FirstShowingOfTheKey(std::string release) : release_(std::move(release)) {}
  void Present(const platform::ScreenCells& cells, int, int) override {
    if (seen_ || TextOf(cells[22], 1, 21) != "Enter Selection --> 5") return;
    seen_ = true;
    noteShownWithIt_ = TextOf(cells[24], 0, 80).find("printing on PRN") != std::string::npos;
    WriteFile(release_, "");
  }
  bool seen() const { return seen_; }
  bool noteShownWithIt() const { return noteShownWithIt_; }

 private:
  static std::string TextOf(const std::array<platform::Cell, 80>& row, int from, int length) {
    std::string text;
    for (int col = from; col < from + length; ++col) text += static_cast<char>(row[col].ch);
    return text;
  }
  std::string release_;
  bool seen_ = false;
  bool noteShownWithIt_ = false;
};

// A job that keeps the program waiting: the key is shown as the wait begins, not only a second
// later with the note, nor once the job has gone out.
TEST_F(PrinterToolTest, TheKeyShowsAsTheJobStartsWaiting) {
  const std::string release = dir_.Path("release");
  SetPrinter("|while [ ! -e '" + release + "' ]; do sleep 0.01; done; cat >> '" + out_ + "'");
  Headless h;
  FirstShowingOfTheKey watcher(release);
  h.screen.SetPresenter(&watcher);
  RunUntilWaiting(h, "5");
  h.screen.SetPresenter(nullptr);
  EXPECT_TRUE(watcher.seen());
  EXPECT_FALSE(watcher.noteShownWithIt());
  EXPECT_EQ(Sent(), "\x1b\x47");
}

// The printer cannot take the job: DOS's critical-error prompt comes under the selection.
void ExpectPromptAnswered(const Headless& h, int row, std::string_view answer) {
  EXPECT_EQ(Row(h, row), Inside("Not ready error writing device PRN")) << h.Dump();
  EXPECT_EQ(Row(h, row + 1), Inside("Abort, Retry, Ignore, Fail?" + std::string(answer)));
}

TEST_F(PrinterToolTest, NotReadyAbortEndsTheProgramWithExitCodeEight) {
  for (std::string printer : {std::string("/dev/full"), dir_.Path("missing")}) {
    for (std::string answer : {"A", "a"}) {
      SetPrinter(printer);
      Headless h;
      h.keys.Keys("p1").Keys(answer);
      EXPECT_EQ(h.Run(zankit::RunToolShell), 8) << printer << " " << answer;
      EXPECT_EQ(Row(h, 20), Inside("Enter Selection --> 1"));
      ExpectPromptAnswered(h, 21, answer);
      EXPECT_EQ(Row(h, 23), Blank());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("missing")));
}

TEST_F(PrinterToolTest, NotReadyIgnoreAndFailGoBackToTheMenuWithoutTheBytes) {
  SetPrinter(dir_.Path("missing"));
  for (std::string answer : {"I", "i", "F", "f"}) {
    Headless h;
    RunUntilWaiting(h, "5" + answer);
    EXPECT_EQ(Row(h, 3), Inside("Enter Selection --> 5"));
    ExpectPromptAnswered(h, 4, answer);
    ExpectBoxFrom(h, 6);
    ExpectPromptWaiting(h);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("missing")));
}

TEST_F(PrinterToolTest, NotReadyOtherKeysAskAgainUnseen) {
  SetPrinter("/dev/full");
  Headless h;
  h.keys.Keys("p1").Keys("x\rq9\x1b").Pause().Keys("a");
  EXPECT_EQ(h.Run(zankit::RunToolShell), 8);
  ExpectPromptAnswered(h, 21, "a");
}

TEST_F(PrinterToolTest, NotReadyRetryAsksAgainWhileThePrinterStaysNotReady) {
  SetPrinter("/dev/full");
  Headless h;
  RunUntilWaiting(h, "1RrI");
  // Three tries, three prompts (the first message has scrolled out of the window), then the menu
  // again.
  EXPECT_EQ(Row(h, 1), Inside("Abort, Retry, Ignore, Fail?R"));
  ExpectPromptAnswered(h, 2, "r");
  ExpectPromptAnswered(h, 4, "I");
  ExpectBoxFrom(h, 6);
  ExpectPromptWaiting(h);
}

TEST_F(PrinterToolTest, RetrySendsTheWholeJobOnceThePrinterIsReady) {
  // Not ready at the first try: the command fails before it reads anything.
  const std::string tried = dir_.Path("tried");
  SetPrinter("|if [ -e '" + tried + "' ]; then cat >> '" + out_ + "'; else : > '" + tried +
             "'; exit 1; fi");
  Headless h;
  EXPECT_EQ(RunTool(h, "8R4"), 0);
  EXPECT_EQ(Sent(), "\x1b\x57\x01\x0f\x1b\x48");
}

}  // namespace
