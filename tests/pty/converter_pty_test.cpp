// The converter in the real zankit on a pseudo-terminal: a text file turned into a program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"
#include "tests/support/zankit_session.h"

namespace {

using testing_support::LeaveTheFileTool;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::TempDirectory;

PtyOptions ZankitIn(const TempDirectory& dir) {
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC", "ZANKIT_PRINTER"};
  options.cwd = dir.path();
  return options;
}

// The language menu is up, with its title and its help line.
void ReachAndCheckLanguageMenu(PtyScreen& term, const std::string& file) {
  testing_support::ReachLanguageMenu(term, file);
  if (testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(term.Text(19, 41, 23), "Text - to - source code");
  EXPECT_EQ(term.Text(8, 31, 8), "Language");
}

TEST(ConverterOnTerminal, GwBasicFromAFileWithLfLines) {
  TempDirectory dir;
  const std::string text = dir.File("in.txt", "Hello\nWorld");
  PtyScreen term(ZankitIn(dir));
  ReachAndCheckLanguageMenu(term, text);
  term.Type("g");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "[BAS]->out> ")) << term.Dump();
  EXPECT_EQ(term.Text(20, 41, 27), "Text-to-GWBASIC source file");
  term.Type("WORK.");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "[BAS]->out> WORK.")) << term.Dump();
  term.Type("\r");
  LeaveTheFileTool(term);
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "WORK.BAS"),
            "   10  PRINT\"Hello\"\r\n   20  PRINT\"World\"\r\n");
}

TEST(ConverterOnTerminal, EachKindOfLineEndGivesOneStatement) {
  TempDirectory dir;
  // CR LF, CR, LF, a 1EH byte and 1EH LF end one line each; LF CR is two line ends.
  const std::string text = dir.File("in.txt",
                                    "a\r\nb\rc\nd\x1e"
                                    "e\x1e\nf\n\rg\r\n");
  PtyScreen term(ZankitIn(dir));
  ReachAndCheckLanguageMenu(term, text);
  term.Type("c");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
  term.Type("LINES.\r");
  LeaveTheFileTool(term);
  std::string statements;
  for (const char* line : {"a", "b", "c", "d", "e", "f", "", "g"}) {
    statements += "printf(\"" + std::string(line) + "\\n\");\r\n";
  }
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "LINES.C"),
            "#include \"stdio.h\"\r\nmain()\r\n{\r\n" + statements + "\r\n}\r\n");
}

TEST(ConverterOnTerminal, TheTextFileIsRefusedAsOutputAndEscWritesNoFile) {
  TempDirectory dir;
  const std::string text = dir.File("in.txt", "Hello\r\n");
  PtyScreen term(ZankitIn(dir));
  ReachAndCheckLanguageMenu(term, text);
  term.Type("d");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "[BAT]->out> ")) << term.Dump();
  term.Type("in.txt\r");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "out> ")) << term.Dump();  // asked again
  term.Type("\x1b");
  LeaveTheFileTool(term);
  EXPECT_EQ(testing_support::ReadWholeFile(text), "Hello\r\n");
  EXPECT_EQ(dir.EntryCount(), 1u);
}

// The text loses its read permission between the file tool's opening and the conversion: the
// converter cannot read it, yet its name at "out> " is still the text, which the file tool holds
// open, and it is not emptied. Only an unprivileged user is stopped by the permission.
TEST(ConverterOnTerminal, TheTextIsRefusedAsOutputEvenWhenItCanNoLongerBeRead) {
  constexpr uid_t kNobody = 65534;
  TempDirectory dir;
  const std::string text = dir.File("race.txt", "Hello\r\n");
  PtyOptions options = ZankitIn(dir);
  if (testing_support::RunningAsRoot()) {
    if (access("/usr/bin/setpriv", X_OK) != 0) {
      GTEST_SKIP() << "running as root without setpriv to become an unprivileged user";
    }
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(text.c_str(), kNobody, kNobody), 0);
    options.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    ZANKIT_BIN};
  }
  PtyScreen term(options);
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("f");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "Enter name of file ---> ")) << term.Dump();
  term.Type("race.txt\r");
  ASSERT_TRUE(term.WaitForText("Delete file date")) << term.Dump();
  ASSERT_EQ(chmod(text.c_str(), 0200), 0);  // from another shell: write permission only
  term.Type("cc");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
  term.Type("race.txt\r");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "out> ")) << term.Dump();  // asked again
  // Esc: the program goes to the screen; the text could not be redirected, so the keys are the
  // text, and Ctrl-Z ends it.
  term.Type("\x1b");
  term.Type("\x1a");
  LeaveTheFileTool(term);
  EXPECT_EQ(testing_support::ReadWholeFile(text), "Hello\r\n");
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(ConverterOnTerminal, NamesOutsideAsciiAreTheHostsUtf8Names) {
  TempDirectory dir;
  dir.File("caf\u00e9.txt", "Hello\r\n");
  PtyScreen term(ZankitIn(dir));
  ReachAndCheckLanguageMenu(term, "caf\u00e9.txt");
  EXPECT_EQ(term.Text(21, 4, 9), "caf\u00e9.txt ");
  term.Type("c");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
  term.Type("r\u00e9sum\u00e9.");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> r\u00e9sum\u00e9. ")) << term.Dump();
  term.Type("\r");
  LeaveTheFileTool(term);
  // The names as the host lists them, byte for byte.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"caf\xc3\xa9.txt", "r\xc3\xa9sum\xc3\xa9.C"}));
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "r\u00e9sum\u00e9.C"),
            "#include \"stdio.h\"\r\nmain()\r\n{\r\nprintf(\"Hello\\n\");\r\n\r\n}\r\n");
}

// The generated program of "Hello" in C, as a file or the printer receives it.
constexpr std::string_view kHelloInC =
    "#include \"stdio.h\"\r\nmain()\r\n{\r\nprintf(\"Hello\\n\");\r\n\r\n}\r\n";

// On DOS the printer's names stand for the printer in every directory and with any extension: the
// program is printed, once, and no file of that name appears. PRN. is PRN.C, a device as well.
TEST(ConverterOnTerminal, ThePrintersNameAtOutPrintsTheProgram) {
  for (const char* name : {"PRN", "prn", "Prn:", "LPT1", "lpt1:", "PRN.", "prn.C", "LPT1.TXT"}) {
    SCOPED_TRACE(name);
    TempDirectory dir;
    TempDirectory printerDir;
    const std::string printer = printerDir.File("printer", "");
    dir.File("in.txt", "Hello\r\n");
    PtyOptions options = ZankitIn(dir);
    options.unsetEnv = {"COMSPEC"};
    options.env = {{"ZANKIT_PRINTER", printer}};
    PtyScreen term(options);
    ReachAndCheckLanguageMenu(term, "in.txt");
    term.Type("c");
    ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
    term.Type(std::string(name) + "\r");
    LeaveTheFileTool(term);
    EXPECT_EQ(testing_support::ReadWholeFile(printer), kHelloInC);
    EXPECT_EQ(dir.EntryCount(), 1u);
  }
}

// A printer set to the text's own file, by whatever path: the program would be appended to the
// text while the text is being read. The printer's name is refused as the text's own name is: the
// prompt comes again, the text keeps its bytes, and another name goes on as usual.
TEST(ConverterOnTerminal, APrinterThatIsTheTextIsRefusedAsTheTextIs) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& text, const TempDirectory& elsewhere)> printer;
  };
  const std::vector<Case> cases = {
      {"the same path", [](const std::string& text, const TempDirectory&) { return text; }},
      {"a symbolic link",
       [](const std::string& text, const TempDirectory& elsewhere) {
         std::filesystem::create_symlink(text, elsewhere / "prn");
         return elsewhere / "prn";
       }},
      {"a hard link",
       [](const std::string& text, const TempDirectory& elsewhere) {
         std::filesystem::create_hard_link(text, elsewhere / "prn");
         return elsewhere / "prn";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    TempDirectory elsewhere;
    const std::string text = dir.File("in.txt", "Hello\r\n");
    PtyOptions options = ZankitIn(dir);
    options.unsetEnv = {"COMSPEC"};
    options.env = {{"ZANKIT_PRINTER", c.printer(text, elsewhere)}};
    PtyScreen term(options);
    ReachAndCheckLanguageMenu(term, "in.txt");
    term.Type("c");
    ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
    term.Type("PRN\r");
    ASSERT_TRUE(term.WaitForRowText(6, 4, "out> ")) << term.Dump();  // asked again
    EXPECT_EQ(term.Text(6, 4, 75), "out>" + std::string(71, ' ')) << term.Dump();
    term.Type("OUT.C\r");
    LeaveTheFileTool(term);
    EXPECT_EQ(testing_support::ReadWholeFile(text), "Hello\r\n");
    EXPECT_EQ(testing_support::ReadWholeFile(dir / "OUT.C"), kHelloInC);
  }
}

TEST(ConverterOnTerminal, APrinterThatIsNotReadyAsksAndAbortEndsWithEight) {
  TempDirectory dir;
  dir.File("in.txt", "Hello\r\n");
  PtyOptions options = ZankitIn(dir);
  options.unsetEnv = {"COMSPEC"};
  options.env = {{"ZANKIT_PRINTER", dir / "no-such-printer"}};
  PtyScreen term(options);
  ReachAndCheckLanguageMenu(term, "in.txt");
  term.Type("c");
  ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
  // The device's name, whatever extension was typed with it.
  term.Type("prn.\r");
  ASSERT_TRUE(term.WaitForText("Not ready error writing device PRN Abort")) << term.Dump();
  term.Type("A");
  EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
  EXPECT_TRUE(term.LineEditingOn());
  EXPECT_EQ(dir.EntryCount(), 1u);
}

// A terminal is no output: the program would be written raw over the screen, and the text's
// control bytes would drive the terminal. It is asked again, as for a directory.
TEST(ConverterOnTerminal, ATerminalIsRefusedAsOutput) {
  for (const char* name : {"/dev/tty", "/proc/self/fd/0", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    TempDirectory dir;
    dir.File("in.txt", "Hello \x1b]2;taken over\x07\r\n");
    PtyScreen term(ZankitIn(dir));
    ReachAndCheckLanguageMenu(term, "in.txt");
    term.Type("c");
    ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
    term.Type(std::string(name) + "\r");
    ASSERT_TRUE(term.WaitForRowText(6, 4, "out> ")) << term.Dump();  // asked again
    term.Type("OUT.C\r");
    LeaveTheFileTool(term);
    EXPECT_EQ(term.RawOutput().find("taken over"), std::string::npos);
    EXPECT_NE(testing_support::ReadWholeFile(dir / "OUT.C").find("taken over"), std::string::npos);
  }
}

// Nor is a terminal a printer: a job of the program would carry the text's control bytes to it
// raw. The job fails as a printer that is not ready does, and nothing of it reaches the terminal.
TEST(ConverterOnTerminal, ATerminalAsThePrinterIsRefused) {
  for (const char* printer : {"/dev/tty", "/proc/self/fd/0"}) {
    SCOPED_TRACE(printer);
    TempDirectory dir;
    dir.File("in.txt", "Hello \x1b]2;taken over\x07\x1b[?1049h\r\n");
    PtyOptions options = ZankitIn(dir);
    options.unsetEnv = {"COMSPEC"};
    options.env = {{"ZANKIT_PRINTER", printer}};
    PtyScreen term(options);
    ReachAndCheckLanguageMenu(term, "in.txt");
    term.Type("c");
    ASSERT_TRUE(term.WaitForRowText(6, 4, "[C]->out> ")) << term.Dump();
    term.Type("PRN\r");
    ASSERT_TRUE(term.WaitForText("Not ready error writing device PRN")) << term.Dump();
    term.Type("i");
    LeaveTheFileTool(term);
    EXPECT_EQ(term.RawOutput().find("taken over"), std::string::npos);
    EXPECT_EQ(term.RawOutput().find("printf"), std::string::npos);
    EXPECT_EQ(dir.EntryCount(), 1u);
  }
}

// A text that fails with an I/O error when it is read: the user is asked, as for a write fault,
// and the program is not passed off as the whole text without a word.
TEST(ConverterOnTerminal, AReadFaultOfTheTextAsksAndIgnoreOrAbortEndAsAnswered) {
  if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem here";
  const std::string asked =
      "Read fault error reading file /proc/self/mem Abort, Retry, Ignore, Fail?";
  for (const char answer : {'i', 'a'}) {
    SCOPED_TRACE(answer);
    TempDirectory dir;
    PtyScreen term(ZankitIn(dir));
    testing_support::ReachOutputPrompt(term, "/proc/self/mem");
    if (HasFatalFailure()) return;
    term.Type("pm.c\r");
    ASSERT_TRUE(term.WaitForRowText(6, 4, asked)) << term.Dump();
    term.Type(std::string(1, answer));
    if (answer == 'a') {
      EXPECT_EQ(term.WaitExit(), 8) << term.Dump();
      testing_support::ExpectTerminalGivenBack(term);
      continue;
    }
    LeaveTheFileTool(term);
    // The program of what was read: nothing but its header and footer.
    EXPECT_EQ(testing_support::ReadWholeFile(dir / "pm.c"),
              "#include \"stdio.h\"\r\nmain()\r\n{\r\n\r\n}\r\n");
  }
}

// The descriptors of the pipes zankit reads itself, through one of them at least (both ends of
// its event pipe, say); a pipe it only writes to, such as one it was started with, is read by
// another program.
std::vector<int> PipesReadBy(pid_t pid) {
  std::map<std::string, std::vector<int>> held;  // by the pipe, pipe:[inode]
  std::set<std::string> read;
  const std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
    std::error_code ignored;
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (!target.starts_with("pipe:")) continue;
    const std::string fd = entry.path().filename().string();
    held[target].push_back(std::stoi(fd));
    // fdinfo's flags are octal; their lowest bits, O_ACCMODE, say how it was opened.
    std::istringstream info(testing_support::ReadWholeFile(proc + "/fdinfo/" + fd));
    std::string field;
    unsigned long flags = 0;
    while (info >> field && field != "flags:") {
    }
    if (info >> std::oct >> flags && (flags & O_ACCMODE) != O_WRONLY) read.insert(target);
  }
  std::vector<int> pipes;
  for (const std::string& pipe : read)
    pipes.insert(pipes.end(), held[pipe].begin(), held[pipe].end());
  return pipes;
}

// Only zankit would read what is written into a pipe of its own, and it reads none while it
// converts: such an output is asked for again, as a terminal is. The program (some 170 KB) is
// more than a pipe holds.
TEST(ConverterOnTerminal, TheProgramsOwnPipesAreRefusedAsOutput) {
  TempDirectory dir;
  const std::string text = dir.File("in.txt", testing_support::NumberedText(3000));
  struct Case {
    const char* name;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"its own pipes", {ZANKIT_BIN}},
      // A standard input that is a pipe whose writer has gone; zankit reads its keys from the
      // terminal all the same.
      {"a standard input that is a pipe", {"/bin/sh", "-c", ": | exec " ZANKIT_BIN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options = ZankitIn(dir);
    options.argv = c.argv;
    PtyScreen term(options);
    testing_support::ReachOutputPrompt(term, text);
    if (HasFatalFailure()) return;
    const std::vector<int> pipes = c.argv.size() == 1 ? PipesReadBy(term.Pid()) : std::vector{0};
    ASSERT_FALSE(pipes.empty());
    for (const int fd : pipes) {
      SCOPED_TRACE(fd);
      term.Type("/proc/self/fd/" + std::to_string(fd) + "\r");
      ASSERT_TRUE(term.WaitForRowText(6, 4, "out> ")) << term.Dump();  // asked again
      term.Settle();
    }
    term.Type("\x1b");
    LeaveTheFileTool(term);
  }
}

}  // namespace
