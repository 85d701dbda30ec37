// Long work in the real zankit: a conversion of a slow or large text and a print job whose command
// takes its time. Ctrl-C typed meanwhile ends the program at once with exit code 6, keeping what
// was converted, and a long conversion shows how far it has come, leaving no trace when it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/process_wait.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"
#include "tests/support/zankit_session.h"

namespace {

using namespace std::chrono_literals;
using testing_support::EndlessPrintCommand;
using testing_support::ExpectTerminalGivenBack;
using testing_support::kClosingInC;
using testing_support::LeaveTheFileTool;
using testing_support::NumberedLine;
using testing_support::NumberedLinesInC;
using testing_support::NumberedText;
using testing_support::PidWrittenTo;
using testing_support::ProcessGroupGone;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReachLanguageMenu;
using testing_support::ReachOutputPrompt;
using testing_support::ReadWholeFile;
using testing_support::ReplaceByHeldFifo;
using testing_support::StartEndlessPrintJob;
using testing_support::TempDirectory;
using testing_support::WaitsForMoreOf;

constexpr int kInputRow = 6;
constexpr int kInputCol = 4;
constexpr int kBottomRow = 24;

PtyOptions ZankitIn(const TempDirectory& dir) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC", "ZANKIT_PRINTER"};
  options.cwd = dir.path();
  return options;
}

// The whole program the converter writes for the first `lines` lines.
std::string ConvertedToC(int lines) {
  return NumberedLinesInC(lines) + std::string(kClosingInC);
}

TEST(LongWork, CtrlCDuringASlowConversionEndsWithSixAndKeepsWhatWasConverted) {
  TempDirectory dir;
  // The file tool opens only regular files; the converter opens the text by its name again, so
  // the name is made a FIFO in between. The test holds both ends: the text never ends by itself.
  dir.File("in.txt", "x\n");
  PtyScreen term(ZankitIn(dir));
  ReachLanguageMenu(term, "in.txt");
  if (HasFatalFailure()) return;
  const int fifo = ReplaceByHeldFifo(dir / "in.txt");
  ASSERT_GE(fifo, 0);
  term.Type("c");
  ASSERT_TRUE(term.WaitForRowText(kInputRow, kInputCol, "[C]->out> ")) << term.Dump();
  term.Type("OUT.C\r");

  constexpr int kLines = 2000;
  constexpr int kLinesAChunk = 20;
  int fed = 0;
  auto feedChunk = [&] {
    std::string chunk;
    for (int i = 0; i < kLinesAChunk && fed < kLines; ++i) chunk += NumberedLine(fed++) + "\n";
    ASSERT_EQ(write(fifo, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  };
  // A trickle: the conversion is busy reading, far from any key wait.
  for (int i = 0; i < 10; ++i) {
    feedChunk();
    term.Settle(30ms, 1s);
  }
  term.Type("\x03");
  // The text goes on trickling, and never ends: only the Ctrl-C can end the conversion.
  const bool ended = term.WaitUntil(
      [&] {
        if (term.Exited()) return true;
        if (fed < kLines) feedChunk();
        std::this_thread::sleep_for(50ms);
        return term.Exited();
      },
      20s);
  ASSERT_TRUE(ended) << term.Dump();
  EXPECT_EQ(term.WaitExit(), 6) << term.Dump();
  ExpectTerminalGivenBack(term);
  EXPECT_LT(fed, kLines) << "the conversion ran on after the Ctrl-C";
  close(fifo);

  const std::string written = ReadWholeFile(dir / "OUT.C");
  const std::string reference = ConvertedToC(kLines);
  EXPECT_GT(written.size(), ConvertedToC(0).size() - 3) << "not even the header was written";
  EXPECT_LT(written.size(), reference.size());
  EXPECT_TRUE(written == reference.substr(0, written.size())) << written.size() << " bytes";
}

// The text "in.txt" is a FIFO the test holds open for writing: the text is given once and then
// stalls, never ending by itself. The conversion to OUT.C has read all it was given and waits.
class StalledText : public testing::Test {
 protected:
  static constexpr int kLines = 300;

  void SetUp() override {
    // The file tool opens only regular files; the converter opens the text by its name again,
    // so the name is made a FIFO in between.
    dir_.File("in.txt", "x\n");
    ReachLanguageMenu(term_, "in.txt");
    if (HasFatalFailure()) return;
    fifo_ = ReplaceByHeldFifo(dir_ / "in.txt");
    ASSERT_GE(fifo_, 0);
    term_.Type("c");
    ASSERT_TRUE(term_.WaitForRowText(kInputRow, kInputCol, "[C]->out> ")) << term_.Dump();
    term_.Type("OUT.C\r");
    const std::string text = NumberedText(kLines);
    ASSERT_EQ(write(fifo_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_TRUE(term_.WaitUntil([&] { return WaitsForMoreOf(term_.Pid(), fifo_); }))
        << term_.Dump();
  }
  void TearDown() override {
    if (fifo_ >= 0) close(fifo_);
  }

  void EndTheText() {
    close(fifo_);
    fifo_ = -1;
  }

  TempDirectory dir_;
  PtyScreen term_{ZankitIn(dir_)};
  int fifo_ = -1;
};

TEST_F(StalledText, CtrlCEndsWithSixAndKeepsTheProgramOfAllThatWasRead) {
  term_.Type("\x03");
  // The guard only keeps a broken build from hanging: the text never ends, so nothing but the
  // Ctrl-C can end the program.
  EXPECT_EQ(term_.WaitExit(20s), 6) << term_.Dump();
  ExpectTerminalGivenBack(term_);
  const std::string written = ReadWholeFile(dir_ / "OUT.C");
  const std::string reference = ConvertedToC(kLines);
  // Every line read is converted; only the program's closing, which follows the text's end, is
  // missing.
  EXPECT_TRUE(written == reference.substr(0, reference.size() - kClosingInC.size()))
      << written.size() << " bytes, " << reference.size() << " in the whole program";
}

TEST_F(StalledText, OtherKeysTypedMeanwhileAnswerTheNextQuestion) {
  // "n" to "Is there another file ?", which comes once the text ends.
  term_.Type("n");
  ASSERT_TRUE(term_.WaitForKeysRead()) << term_.Dump();
  EXPECT_FALSE(term_.Exited());
  EndTheText();
  ASSERT_TRUE(term_.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term_.Dump();
  term_.Type("n");
  EXPECT_EQ(term_.WaitExit(), 0) << term_.Dump();
  EXPECT_TRUE(ReadWholeFile(dir_ / "OUT.C") == ConvertedToC(kLines));
}

// Shrinks the terminal below 80x25, types `keys` while the size message shows, and enlarges it
// again: the keys arrive while the program is busy, and nobody could see what they answer.
void TypeBlind(PtyScreen& term, std::string_view keys) {
  term.Resize(20, 60);
  ASSERT_TRUE(term.WaitForText("Please enlarge it.")) << term.Dump();
  term.Type(keys);
  ASSERT_TRUE(term.WaitForKeysRead()) << term.Dump();
  term.Resize(25, 80);
  ASSERT_TRUE(term.WaitUntil([&] { return term.RowText(0).find("enlarge") == std::string::npos; }))
      << term.Dump();
}

TEST_F(StalledText, KeysTypedWhileTheSizeMessageShowsAreDropped) {
  // "n" to "Is there another file ?" and "n" to the repeat question would end the program.
  TypeBlind(term_, "nn");
  if (HasFatalFailure()) return;
  EndTheText();
  ASSERT_TRUE(term_.WaitForRowText(kInputRow, kInputCol, "Is there another file ? "))
      << term_.Dump();
  term_.Settle();
  EXPECT_FALSE(term_.Exited()) << "keys typed blind answered the questions";
  LeaveTheFileTool(term_);
  EXPECT_TRUE(ReadWholeFile(dir_ / "OUT.C") == ConvertedToC(kLines));
}

TEST_F(StalledText, CtrlCTypedWhileTheSizeMessageShowsStillEndsWithSix) {
  TypeBlind(term_, "\x03");
  EXPECT_EQ(term_.WaitExit(20s), 6) << term_.Dump();
  ExpectTerminalGivenBack(term_);
}

TEST(LongWork, KeysTypedWhileTheSizeMessageShowsDuringAPrintJobAreDropped) {
  // The job's command goes on until the test lets it end; meanwhile the program looks at the
  // keyboard only for a Ctrl-C.
  TempDirectory dir;
  PtyOptions options = ZankitIn(dir);
  options.unsetEnv = {"COMSPEC"};
  options.env = {{"ZANKIT_PRINTER",
                  "|echo $$ > '" + dir / "started" + "'; cat >/dev/null; while [ ! -e '" +
                      dir / "go" + "' ]; do sleep 0.05; done; echo $$ > '" + dir / "done" + "'"}};
  PtyScreen term(options);
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("p");
  ASSERT_TRUE(term.WaitForRowText(23, 1, "Enter Selection --> ")) << term.Dump();
  term.Type("1");
  ASSERT_TRUE(term.WaitUntil([&] { return PidWrittenTo(dir / "started") > 0; })) << term.Dump();
  // "q" leaves the printer tool, "n" to the repeat question ends the program.
  TypeBlind(term, "qn");
  if (HasFatalFailure()) return;
  dir.File("go", "");
  ASSERT_TRUE(term.WaitUntil([&] { return PidWrittenTo(dir / "done") > 0; })) << term.Dump();
  term.Settle();
  EXPECT_FALSE(term.Exited()) << "keys typed blind answered the menus";
  term.Type("q");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
}

TEST(LongWork, ALongConversionShowsItsProgressAndEndsWithTheUsualScreen) {
  // 2 MB of text whose program goes into a FIFO that the test reads slowly: the conversion runs
  // for seconds, block by block.
  constexpr int kLines = 40'000;
  const std::string text = NumberedText(kLines);

  // The same conversion written to a plain file: the screen it ends with.
  TempDirectory quick;
  quick.File("in.txt", text);
  std::vector<std::string> usualScreen;
  {
    PtyScreen term(ZankitIn(quick));
    ReachOutputPrompt(term, "in.txt");
    if (HasFatalFailure()) return;
    term.Type("OUT.C\r");
    ASSERT_TRUE(term.WaitForRowText(kInputRow, kInputCol, "Is there another file ? "))
        << term.Dump();
    term.Settle();
    usualScreen = term.ScreenRows();
    LeaveTheFileTool(term);
  }
  ASSERT_TRUE(ReadWholeFile(quick / "OUT.C") == ConvertedToC(kLines));

  TempDirectory dir;
  dir.File("in.txt", text);
  ASSERT_EQ(mkfifo((dir / "OUT.C").c_str(), 0600), 0);
  const int reader = open((dir / "OUT.C").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PtyScreen term(ZankitIn(dir));
  ReachOutputPrompt(term, "in.txt");
  if (HasFatalFailure()) return;
  term.Settle();
  const std::string bottomBefore = term.RowText(kBottomRow);
  term.Type("OUT.C\r");

  std::string program;
  bool atEnd = false;
  auto readSome = [&](std::size_t most) {
    std::string block(most, '\0');
    const ssize_t got = read(reader, block.data(), block.size());
    if (got > 0) program.append(block.data(), static_cast<std::size_t>(got));
    if (got == 0 && !program.empty()) atEnd = true;  // the program has closed its output
  };
  const std::regex note(R"( ([0-9]+) bytes read, ([0-9]+)% )");
  std::smatch shown;
  std::string noteText;
  const bool progressShown = term.WaitUntil(
      [&] {
        readSome(8 * 1024);
        std::this_thread::sleep_for(20ms);
        noteText = term.RowText(kBottomRow);
        return std::regex_search(noteText, shown, note);
      },
      20s);
  ASSERT_TRUE(progressShown) << term.Dump();
  const unsigned long long bytesShown = std::stoull(shown[1]);
  const int percentShown = std::stoi(shown[2]);
  EXPECT_GT(bytesShown, 0u);
  EXPECT_LE(bytesShown, text.size());
  EXPECT_LE(percentShown, 100);
  EXPECT_EQ(percentShown, static_cast<int>(bytesShown * 100 / text.size())) << noteText;

  ASSERT_TRUE(term.WaitUntil(
      [&] {
        readSome(1 << 20);
        return atEnd;
      },
      30s))
      << term.Dump();
  close(reader);
  EXPECT_TRUE(program == ConvertedToC(kLines)) << program.size() << " bytes";
  ASSERT_TRUE(term.WaitForRowText(kInputRow, kInputCol, "Is there another file ? ")) << term.Dump();
  term.Settle();
  EXPECT_EQ(term.RowText(kBottomRow), bottomBefore);
  EXPECT_EQ(term.ScreenRows(), usualScreen) << term.Dump();
  LeaveTheFileTool(term);
}

// The program of a text printed on a printer file that stops taking bytes (a FIFO the test holds
// and does not read yet): the program is printed as it is made, so the conversion waits for the
// printer, says so on the bottom row, and goes on once the printer takes bytes again.
TEST(LongWork, APrinterThatStopsTakingBytesIsShownAsAWait) {
  constexpr int kLines = 20'000;  // 1 MB of text: far more than the FIFO holds
  TempDirectory dir;
  dir.File("in.txt", NumberedText(kLines));
  ASSERT_EQ(mkfifo((dir / "printer").c_str(), 0600), 0);
  const int reader = open((dir / "printer").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PtyOptions options = ZankitIn(dir);
  options.unsetEnv = {"COMSPEC"};
  options.env = {{"ZANKIT_PRINTER", dir / "printer"}};
  PtyScreen term(options);
  ReachOutputPrompt(term, "in.txt");
  if (HasFatalFailure()) return;
  term.Settle();
  const std::string bottomBefore = term.RowText(kBottomRow);
  term.Type("PRN\r");
  ASSERT_TRUE(term.WaitForText("printing on PRN... 1 s")) << term.Dump();
  std::string printed;
  ASSERT_TRUE(term.WaitUntil(
      [&] {
        std::string block(1 << 16, '\0');
        const ssize_t got = read(reader, block.data(), block.size());
        if (got > 0) printed.append(block.data(), static_cast<std::size_t>(got));
        return term.RowText(kInputRow).find("Is there another file ? ") != std::string::npos;
      },
      30s))
      << term.Dump();
  for (ssize_t got = 1; got > 0;) {
    std::string block(1 << 16, '\0');
    got = read(reader, block.data(), block.size());
    if (got > 0) printed.append(block.data(), static_cast<std::size_t>(got));
  }
  close(reader);
  EXPECT_TRUE(printed == ConvertedToC(kLines)) << printed.size() << " bytes";
  term.Settle();
  EXPECT_EQ(term.RowText(kBottomRow), bottomBefore);
  LeaveTheFileTool(term);
}

TEST(LongWork, CtrlCWhileAPrintJobsCommandRunsEndsWithSixAndEndsTheCommand) {
  TempDirectory dir;
  PtyOptions options = ZankitIn(dir);
  options.unsetEnv = {"COMSPEC"};
  options.env = {{"ZANKIT_PRINTER", EndlessPrintCommand(dir / "pid")}};
  PtyScreen term(options);
  pid_t job = -1;
  StartEndlessPrintJob(term, dir / "pid", job);
  if (HasFatalFailure()) return;
  term.Type("\x03");
  // Far less than the time the printer is given before it counts as not ready.
  EXPECT_EQ(term.WaitExit(5s), 6) << term.Dump();
  ExpectTerminalGivenBack(term);
  EXPECT_TRUE(term.WaitUntil([&] { return ProcessGroupGone(job); }, 5s)) << "job " << job;
}

// An output that stops taking bytes: a reader holds it open and never reads. The program is far
// larger than a pipe holds, so the conversion, or the print job after it, waits for the output
// for good; a Ctrl-C must still end the program at once.
struct StalledOutput {
  const char* what;
  const char* printer;  // ZANKIT_PRINTER: none when empty, the FIFO for "@"
  const char* outputName;
  const char* note;  // what the bottom row says after a second of the wait
};

class StalledOutputs : public testing::TestWithParam<StalledOutput> {};

TEST_P(StalledOutputs, CtrlCEndsWithSixAndGivesTheTerminalBack) {
  const StalledOutput& output = GetParam();
  TempDirectory dir;
  dir.File("in.txt", NumberedText(6000));  // 300 KB of program
  // The test is the reader that never reads: it holds both ends, so nothing ends the wait.
  dir.File("stalled", "");
  const int fifo = ReplaceByHeldFifo(dir / "stalled");
  ASSERT_GE(fifo, 0);
  PtyOptions options = ZankitIn(dir);
  const std::string printer = output.printer;
  if (!printer.empty()) {
    options.unsetEnv = {"COMSPEC"};
    options.env = {{"ZANKIT_PRINTER", printer == "@" ? dir / "stalled" : printer}};
  }
  PtyScreen term(options);
  ReachOutputPrompt(term, "in.txt");
  if (HasFatalFailure()) return;
  term.Type(std::string(output.outputName) + "\r");
  // The bottom row says what is waited for.
  ASSERT_TRUE(term.WaitForText(output.note, 20s)) << term.Dump();
  term.Settle(100ms, 500ms);
  EXPECT_FALSE(term.Exited()) << term.Dump();
  term.Type("\x03");
  // Far less than the time a printer is given before it counts as not ready.
  EXPECT_EQ(term.WaitExit(5s), 6) << term.Dump();
  ExpectTerminalGivenBack(term);
  close(fifo);
}

INSTANTIATE_TEST_SUITE_P(
    LongWork, StalledOutputs,
    testing::Values(StalledOutput{"a FIFO named at out>", "", "stalled", "writing stalled... 1 s"},
                    StalledOutput{"a printer FIFO", "@", "PRN", "printing on PRN... 1 s"},
                    StalledOutput{"a printer command that never reads", "|sleep 3333", "PRN",
                                  "printing on PRN... 1 s"}),
    [](const testing::TestParamInfo<StalledOutput>& info) {
      std::string name;
      for (const char* at = info.param.what; *at != '\0'; ++at) {
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
      }
      return name;
    });

}  // namespace
