// zankit convert: the converter as a command. Its programs are the file tool's, byte for byte, and
// each failure is one line on standard error with nothing half-done left unsaid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/conversion_run.h"
#include "tests/support/process_wait.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_screen.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::ConversionRun;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::ReadFile;
using testing_support::ReadWholeFile;
using testing_support::TempDirectory;

// Starts the built zankit with the convert command and checks its exit code, standard output,
// standard error and the files it leaves. Convert runs it as a child process in a given working
// directory, so the relative names in the arguments resolve there. MenuProgram puts the same text
// through the file tool's own prompt, and that result is the expected program for each language
// and text. The refusal and fault tests also look at the directory afterwards, and those about
// terminals start the program through PtyScreen instead of Convert. Each test makes its own
// TempDirectory, so the tests can run in any order.
ProgramResult Convert(const std::vector<std::string>& args, const std::string& cwd,
                      std::string input = {}) {
  ProgramRun run;
  run.argv = {ZANKIT_BIN, "convert"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.cwd = cwd;
  run.input = std::move(input);
  return testing_support::Run(run);
}

// One row per language of the menu. The key is typed at the file tool's menu and is also accepted,
// in either case, as the command's LANGUAGE.
struct Language {
  char menuKey;
  const char* name;
  // Without the full stop. It does not identify a language: pascal and tinypascal share PAS,
  // quickbasic and gwbasic share BAS.
  const char* extension;
};
constexpr Language kLanguages[] = {
    {'m', "modula2", "MOD"}, {'p', "pascal", "PAS"}, {'t', "tinypascal", "PAS"},
    {'l', "lisp", "LSP"},    {'c', "c", "C"},        {'q', "quickbasic", "BAS"},
    {'g', "gwbasic", "BAS"}, {'d', "batch", "BAT"},
};

// Texts that exercise every input rule: line ends of each kind, 1EH, 1AH, NUL, long lines.
std::vector<std::pair<std::string, std::string>> Texts() {
  // GW-BASIC lines are numbered in steps of ten, so the 6554th line would get 65540, the first
  // number above 65535. 6600 lines go a little beyond that, to 66000.
  std::string gwBasicPast65535;
  for (int i = 0; i < 6600; ++i) gwBasicPast65535 += "line " + std::to_string(i) + "\r\n";
  return {
      {"two CR LF lines", "Hello\r\nWorld\r\n"},
      {"empty", ""},
      {"LF, CR, LF CR and a last line without an end", "a\nb\rc\n\rd\r\n\r\nlast"},
      {"1EH ends a line, 1AH the text", "one\x1etwo\r\nthree\x1a never seen\r\n"},
      {"NUL ends what is written of its line", std::string("kept\0cut\r\nnext\r\n", 16)},
      {"quotes, backslashes, tabs and high bytes", "'\"\\n %d\t\x80\xff\r\n"},
      {"lines far past the line buffer", std::string(500, 'x') + "\r\n" + std::string(16, 'y')},
      {"GW-BASIC numbers past 65535", gwBasicPast65535},
  };
}

// What the file tool's Convert writes for the text, with the output named WORK. at "out> ".
std::string MenuProgram(const Language& language, const std::string& text) {
  // The keys are the language letter, the name WORK. and Enter. The final full stop makes the tool
  // add the extension, which is why the file read back is, for example, WORK.MOD. A failed run is
  // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
  ConversionRun run(text);
  EXPECT_EQ(run.Run(std::string(1, language.menuKey) + "WORK.\r"), 0);
  return ReadWholeFile(run.dir / ("WORK." + std::string(language.extension)));
}

TEST(ConvertCommand, EveryLanguageWritesTheMenusProgramByteForByte) {
  for (const auto& [what, text] : Texts()) {
    for (const Language& language : kLanguages) {
      SCOPED_TRACE(std::string(language.name) + ", " + what);
      const std::string expected = MenuProgram(language, text);
      // If the menu run gave nothing, a command that also wrote nothing would match it. Only
      // Modula-2 is held to this, as its program starts with a MODULE line whatever the text; the
      // other languages are compared even when the expected program is empty.
      ASSERT_FALSE(expected.empty() && language.menuKey == 'm');
      TempDirectory dir;
      testing_support::WriteFile(dir / "in.txt", text);

      // No OUTPUT is named, so the program must arrive on standard output.
      const ProgramResult toStdout = Convert({language.name, "in.txt"}, dir.path());
      EXPECT_EQ(toStdout.exitCode, 0);
      EXPECT_EQ(toStdout.err, "");
      // Compared inside EXPECT_TRUE so that a mismatch prints the first 200 bytes, not two whole
      // programs of thousands of lines.
      EXPECT_TRUE(toStdout.out == expected) << toStdout.out.substr(0, 200);

      // The menu's letter, in capitals; a name ending in a full stop gets the extension.
      const std::string letter(1, static_cast<char>(std::toupper(language.menuKey)));
      // The second form takes the other route at both ends: the text comes from standard input
      // through "-", and the program goes to a named file.
      const ProgramResult toFile = Convert({letter, "-", "WORK."}, dir.path(), text);
      EXPECT_EQ(toFile.exitCode, 0);
      EXPECT_EQ(toFile.out, "");
      EXPECT_EQ(toFile.err, "");
      // ReadFile gives an optional, so a missing file is unequal to the expected program even
      // where that is empty.
      EXPECT_TRUE(ReadFile(dir / ("WORK." + std::string(language.extension))) == expected);
    }
  }
}

// As the menu spells them, in any case, with blanks, hyphens or neither, and the short forms.
TEST(ConvertCommand, LanguagesAreNamedAsTheMenuSpellsThemOrByTheirShortForms) {
  TempDirectory dir;
  testing_support::WriteFile(dir / "in.txt", "Hi\r\n");
  const std::pair<const char*, char> cases[] = {
      {"Modula-2", 'm'},       {"MODULA 2", 'm'},    {"modula2", 'm'},     {"M", 'm'},
      {"Pascal", 'p'},         {"Tiny Pascal", 't'}, {"Tiny-Pascal", 't'}, {"TINYPASCAL", 't'},
      {"Lisp", 'l'},           {"C", 'c'},           {"QuickBasic", 'q'},  {"Quick Basic", 'q'},
      {"GW Basic", 'g'},       {"GW-BASIC", 'g'},    {"gwbasic", 'g'},     {"DOS batch file", 'd'},
      {"dos-batch-file", 'd'}, {"batch", 'd'},       {"Bat", 'd'},
  };
  for (const auto& [name, letter] : cases) {
    SCOPED_TRACE(name);
    const ProgramResult byLetter = Convert({std::string(1, letter), "in.txt", "-"}, dir.path());
    ASSERT_EQ(byLetter.exitCode, 0);
    const ProgramResult result = Convert({name, "in.txt", "-"}, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, byLetter.out);
  }
}

// "--" ends the options, so that a name may start with a hyphen; --help is the usage.
TEST(ConvertCommand, DoubleHyphenEndsTheOptionsAndHelpPrintsTheUsage) {
  TempDirectory dir;
  dir.File("-in.txt", "Hi\r\n");
  const ProgramResult named = Convert({"--", "batch", "-in.txt", "-out."}, dir.path());
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(ReadWholeFile(dir / "-out.BAT"), "@echo off\r\necho Hi\r\n");
  const ProgramResult late = Convert({"batch", "--", "-in.txt", "-"}, dir.path());
  EXPECT_EQ(late.exitCode, 0) << late.err;
  EXPECT_EQ(late.out, "@echo off\r\necho Hi\r\n");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"c", "in.txt", "--help"}}) {
    const ProgramResult help = Convert(args, dir.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "Usage: zankit");
    EXPECT_NE(help.out.find("zankit convert LANGUAGE TEXT [OUTPUT]"), std::string::npos);
  }
  EXPECT_EQ(dir.EntryCount(), 2u);
}

TEST(ConvertCommand, NamesAreTheHostsAsGivenNotDosNames) {
  TempDirectory dir;
  // UTF-8 names, as a shell passes them: used byte for byte, nothing converted.
  testing_support::WriteFile(dir / "Grüße ☺.txt", "Hi\r\n");
  // The output name ends in a full stop after a non-ASCII letter, so the extension must be added
  // without disturbing the bytes before it.
  const ProgramResult result = Convert({"batch", "Grüße ☺.txt", "Ausgabe ü."}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(dir / "Ausgabe ü.BAT"), "@echo off\r\necho Hi\r\n");
  // The text and the program. A name converted on the way would leave the program under another
  // name.
  EXPECT_EQ(dir.EntryCount(), 2u);
}

// Unlike at "out> ", the printer's DOS names are files here, with or without an extension, and
// nothing is printed.
TEST(ConvertCommand, ThePrintersNamesAreFilesOfThatName) {
  TempDirectory dir;
  TempDirectory printerDir;
  const std::string printer = printerDir.File("printer", "");
  dir.File("in.txt", "Hi\r\n");
  for (const auto& [given, file] :
       {std::pair{"PRN", "PRN"}, std::pair{"lpt1:", "lpt1:"}, std::pair{"prn.", "prn.BAT"},
        std::pair{"LPT1.TXT", "LPT1.TXT"}}) {
    SCOPED_TRACE(given);
    ProgramRun run;
    run.argv = {ZANKIT_BIN, "convert", "batch", "in.txt", given};
    run.cwd = dir.path();
    run.env = {{"ZANKIT_PRINTER", printer}};
    const ProgramResult result = testing_support::Run(run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadWholeFile(dir / file), "@echo off\r\necho Hi\r\n");
  }
  EXPECT_EQ(dir.EntryCount(), 5u);
  EXPECT_EQ(ReadWholeFile(printer), "");
}

TEST(ConvertCommand, APipeInAndOutOfTheCommand) {
  TempDirectory dir;
  ProgramRun run;
  // The doubled backslashes leave \r\n for the shell's printf to turn into CR LF. The last line,
  // b, has no line end and must still give a statement. A pipeline's exit status is that of its
  // last command, so the 0 checked below is zankit's.
  run.argv = {"/bin/sh", "-c", std::string("printf 'a\\r\\nb' | ") + ZANKIT_BIN + " convert c - -"};
  const ProgramResult result = testing_support::Run(run);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "#include \"stdio.h\"\r\nmain()\r\n{\r\nprintf(\"a\\n\");\r\nprintf(\"b\\n\");\r\n"
            "\r\n}\r\n");
}

// The message is the whole of standard error, final line end included. Exit code 1 stands for a
// file that cannot be used, 2 for a wrong command line, whose message is followed by the usage
// hint.
struct RefusedCase {
  const char* what;
  std::vector<std::string> args;
  int exitCode;
  std::string message;
};

TEST(ConvertCommand, EachFailureIsOneLineAndTheTextIsUntouched) {
  TempDirectory dir;
  const std::string kText = "Hello\r\n";
  const std::string text = dir.File("in.txt", kText);
  symlink("in.txt", (dir / "symlink").c_str());
  symlink("missing.C", (dir / "dangling").c_str());
  link(text.c_str(), (dir / "hardlink").c_str());
  dir.File("readonly", "old\r\n", 0444);
  mkdir((dir / "directory").c_str(), 0755);
  const std::string usage = "Try 'zankit --help'.\n";
  const RefusedCase cases[] = {
      {"same file",
       {"c", "in.txt", "in.txt"},
       1,
       "zankit: 'in.txt' is the text file itself; nothing is written to it\n"},
      {"another path",
       {"c", "in.txt", "./directory/../in.txt"},
       1,
       "zankit: './directory/../in.txt' is the text file itself; nothing is written to it\n"},
      {"symbolic link",
       {"c", "in.txt", "symlink"},
       1,
       "zankit: 'symlink' is the text file itself; nothing is written to it\n"},
      {"hard link",
       {"c", "hardlink", "in.txt"},
       1,
       "zankit: 'in.txt' is the text file itself; nothing is written to it\n"},
      {"read-only output",
       {"c", "in.txt", "readonly"},
       1,
       "zankit: cannot write 'readonly': the file is read-only\n"},
      {"directory as output",
       {"c", "in.txt", "directory"},
       1,
       "zankit: cannot create 'directory': Is a directory\n"},
      {"no such directory",
       {"c", "in.txt", "none/WORK."},
       1,
       "zankit: cannot create 'none/WORK.C': No such file or directory\n"},
      {"symbolic link to a file that does not exist",
       {"c", "in.txt", "dangling"},
       1,
       "zankit: 'dangling' is a symbolic link to a file that does not exist; nothing is created "
       "through it\n"},
      {"empty output name",
       {"c", "in.txt", ""},
       1,
       "zankit: cannot create '': No such file or directory\n"},
      {"missing text",
       {"c", "missing.txt", "out"},
       1,
       "zankit: cannot read 'missing.txt': No such file or directory\n"},
      {"directory as text",
       {"c", "directory", "out"},
       1,
       "zankit: cannot read 'directory': Is a directory\n"},
      {"unknown language",
       {"cobol", "in.txt"},
       2,
       "zankit: convert: unknown language 'cobol' (Modula-2, Pascal, Tiny Pascal, Lisp, C, "
       "QuickBasic, GW Basic, DOS batch file, or the menu's letter m, p, t, l, c, q, g or d)\n" +
           usage},
      {"a part of two names",
       {"Basic", "in.txt"},
       2,
       "zankit: convert: 'Basic' may be QuickBasic or GW Basic; name one of them\n" + usage},
      {"a part of one name only",
       {"tiny", "in.txt"},
       2,
       "zankit: convert: unknown language 'tiny' (Modula-2, Pascal, Tiny Pascal, Lisp, C, "
       "QuickBasic, GW Basic, DOS batch file, or the menu's letter m, p, t, l, c, q, g or d)\n" +
           usage},
      {"no text", {"c"}, 2, "zankit: convert takes LANGUAGE TEXT [OUTPUT]\n" + usage},
      {"one too many",
       {"c", "in.txt", "out", "more"},
       2,
       "zankit: convert takes LANGUAGE TEXT [OUTPUT]\n" + usage},
      {"an option",
       {"c", "in.txt", "--force"},
       2,
       "zankit: convert: unknown option '--force'\n" + usage},
      {"a name like an option, before --",
       {"c", "-in.txt", "out"},
       2,
       "zankit: convert: unknown option '-in.txt'\n" + usage},
      {"one too many after --",
       {"c", "--", "in.txt", "out", "--"},
       2,
       "zankit: convert takes LANGUAGE TEXT [OUTPUT]\n" + usage},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = Convert(c.args, dir.path());
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadWholeFile(text), kText);
    EXPECT_EQ(ReadWholeFile(dir / "readonly"), "old\r\n");
    EXPECT_FALSE(testing_support::ReadFile(dir / "out").has_value());
  }
  EXPECT_EQ(dir.EntryCount(), 6u);  // nothing was created
}

// Standard output and standard error on a terminal: the program would carry the text's control
// bytes to it raw, so a terminal is refused as the output, and only the message reaches it.
TEST(ConvertCommand, ATerminalIsRefusedAsTheOutputAndNoTextReachesIt) {
  TempDirectory dir;
  // Sequences that would clear the screen, retitle the window and colour what follows.
  const std::string kText = "\x1b[2J\x1b]0;taken\x07\x1b[31mred\r\nplain\r\n";
  const std::string text = dir.File("in.txt", kText);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  // No key is typed in any case. With "-" as the text too, the program must therefore refuse
  // before it waits for input, or the wait for its exit would not succeed.
  const Case cases[] = {
      {"no OUTPUT",
       {"c", "in.txt"},
       "zankit: standard output is a terminal; name an OUTPUT file or redirect it"},
      {"OUTPUT -",
       {"gwbasic", "in.txt", "-"},
       "zankit: standard output is a terminal; name an OUTPUT file or redirect it"},
      {"TEXT - as well",
       {"batch", "-", "-"},
       "zankit: standard output is a terminal; name an OUTPUT file or redirect it"},
      {"/dev/tty",
       {"c", "in.txt", "/dev/tty"},
       "zankit: '/dev/tty' is a terminal; name an OUTPUT file instead"},
      {"the terminal by descriptor",
       {"lisp", "in.txt", "/proc/self/fd/1"},
       "zankit: '/proc/self/fd/1' is a terminal; name an OUTPUT file instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyOptions options;
    options.argv = {ZANKIT_BIN, "convert"};
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.cwd = dir.path();
    PtyScreen term(options);
    EXPECT_EQ(term.WaitExit(), 1);
    // The terminal turns the line end into CR LF.
    EXPECT_EQ(term.RawOutput(), c.message + "\r\n");
    // A row reads back as 80 columns padded with spaces. The longest message here has 73
    // characters; one above 80 would make the unsigned subtraction wrap.
    EXPECT_EQ(term.RowText(0), c.message + std::string(80 - c.message.size(), ' ')) << term.Dump();
    EXPECT_TRUE(term.LineEditingOn());
    EXPECT_EQ(ReadWholeFile(text), kText);
  }
  EXPECT_EQ(dir.EntryCount(), 1u);  // nothing was created
}

// With the terminal as standard output, a named file and a pipe take the program as before.
TEST(ConvertCommand, OnATerminalAFileOrAPipeStillTakesTheProgram) {
  TempDirectory dir;
  const std::string kText = "\x1b[2Jred\r\n";
  dir.File("in.txt", kText);
  // Through a pipe, as before.
  const ProgramResult piped = Convert({"batch", "in.txt"}, dir.path());
  ASSERT_EQ(piped.exitCode, 0);
  const std::string expected = piped.out;
  // Makes sure the program really carries the text's escape byte. Without it, an empty terminal
  // below would prove little.
  ASSERT_NE(expected.find('\x1b'), std::string::npos);
  // The last element of each run also serves as its label in a failure.
  const std::vector<std::string> runs[] = {
      {ZANKIT_BIN, "convert", "batch", "in.txt", "named.bat"},
      {"/bin/sh", "-c", std::string(ZANKIT_BIN) + " convert batch in.txt | cat > piped.bat"},
      {"/bin/sh", "-c", std::string(ZANKIT_BIN) + " convert batch in.txt > redirected.bat"},
  };
  for (const std::vector<std::string>& argv : runs) {
    SCOPED_TRACE(argv.back());
    PtyOptions options;
    options.argv = argv;
    options.cwd = dir.path();
    PtyScreen term(options);
    // For the run through cat this is cat's exit code. A failure of zankit there shows up as a
    // message on the terminal or as a wrong piped.bat.
    EXPECT_EQ(term.WaitExit(), 0);
    EXPECT_EQ(term.RawOutput(), "");
  }
  for (const char* name : {"named.bat", "piped.bat", "redirected.bat"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFile(dir / name) == expected);
  }
}

// A pipe the command reads itself, named as the output (its standard input by /dev/stdin, a
// descriptor it was given by /dev/fd/N): nobody else would read what went there, so it is refused
// as at "out> ". A pipe it only writes to, its standard output by /dev/stdout, takes the program.
TEST(ConvertCommand, APipeTheCommandReadsItselfIsRefusedAsTheOutput) {
  TempDirectory dir;
  dir.File("in.txt", "Hello\r\n");
  const std::string zankit = std::string(ZANKIT_BIN) + " convert c in.txt ";
  struct Case {
    const char* what;
    std::string command;
    int exitCode;
    std::string out;
    std::string err;
  };
  const std::string program =
      "#include \"stdio.h\"\r\nmain()\r\n{\r\nprintf(\"Hello\\n\");\r\n\r\n}\r\n";
  const Case cases[] = {
      {"standard input", "echo x | " + zankit + "/dev/stdin", 1, "",
       "zankit: '/dev/stdin' is a pipe this program reads itself; nothing is written to it\n"},
      {"a descriptor given for reading", "echo x | " + zankit + "/dev/fd/3 3<&0 </dev/null", 1, "",
       "zankit: '/dev/fd/3' is a pipe this program reads itself; nothing is written to it\n"},
      {"standard output", zankit + "/dev/stdout | cat", 0, program, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run;
    run.argv = {"/bin/sh", "-c", c.command};
    run.cwd = dir.path();
    const ProgramResult result = testing_support::Run(run);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(ConvertCommand, StandardOutputAppendingToTheTextIsRefused) {
  TempDirectory dir;
  const std::string text = dir.File("in.txt", "Hello\r\n");
  // Opened without O_TRUNC, so the text is still whole when the program starts. If it were not
  // refused, the program would be added to the end of the very file being read.
  const int appending = open(text.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  ProgramRun run;
  run.argv = {ZANKIT_BIN, "convert", "c", "in.txt"};
  run.cwd = dir.path();
  run.outputFd = appending;
  const ProgramResult result = testing_support::Run(run);
  close(appending);
  EXPECT_EQ(result.exitCode, 1);
  // Only a descriptor is known here, so the message says "standard output" where the other
  // refusals quote a name.
  EXPECT_EQ(result.err,
            "zankit: standard output is the text file itself; nothing is written to it\n");
  EXPECT_EQ(ReadWholeFile(text), "Hello\r\n");
}

// A closed standard output, or one open for reading only, is no place for the program, although
// the text opened after it takes its descriptor.
TEST(ConvertCommand, AStandardOutputThatCannotBeWrittenIsNamedAsSuch) {
  TempDirectory dir;
  const std::string text = dir.File("in.txt", "Hello\r\n");
  for (const char* redirection : {">&-", "1<in.txt", ">&- <&-"}) {
    for (const char* textArg : {"in.txt", "-"}) {
      SCOPED_TRACE(std::string(redirection) + ", TEXT " + textArg);
      ProgramRun run;
      run.argv = {"/bin/sh", "-c",
                  std::string(ZANKIT_BIN) + " convert c " + textArg + " - " + redirection};
      run.cwd = dir.path();
      run.inputPath = text;
      const ProgramResult result = testing_support::Run(run);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, "zankit: cannot write standard output: Bad file descriptor\n");
      EXPECT_EQ(ReadWholeFile(text), "Hello\r\n");
    }
  }
  EXPECT_EQ(dir.EntryCount(), 1u);
}

// A reader that has all it wants ends the command as it ends cat: by SIGPIPE, without a word;
// where SIGPIPE is ignored, with 1, as quietly.
TEST(ConvertCommand, AReaderThatStopsEarlyEndsTheCommandQuietly) {
  TempDirectory dir;
  std::string big;
  for (int i = 0; big.size() < 4 * 1024 * 1024; ++i) big += "line " + std::to_string(i) + "\r\n";
  dir.File("big.txt", big);
  const std::string zankit = ZANKIT_BIN;
  // In the middle of a program far larger than the pipe holds; the status goes to "status".
  const std::string pipeline =
      "{ " + zankit + " convert c big.txt - 2>err; echo $? >status; } | head -c 10 >/dev/null";
  for (const auto& [sigpipe, status] : {std::pair{"", "141"}, std::pair{"trap '' PIPE; ", "1"}}) {
    SCOPED_TRACE(sigpipe);
    ProgramRun run;
    run.argv = {"/bin/sh", "-c", sigpipe + pipeline};
    run.cwd = dir.path();
    const ProgramResult result = testing_support::Run(run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadWholeFile(dir / "status"), std::string(status) + "\n");
    EXPECT_EQ(ReadWholeFile(dir / "err"), "");
  }

  // Gone before the first write.
  dir.File("in.txt", "Hello\r\n");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);
  ProgramRun run;
  run.argv = {ZANKIT_BIN, "convert", "c", "in.txt", "-"};
  run.cwd = dir.path();
  run.outputFd = pipeFds[1];
  const ProgramResult result = testing_support::Run(run);
  close(pipeFds[1]);
  EXPECT_EQ(result.signal, SIGPIPE);
  EXPECT_EQ(result.err, "");
}

TEST(ConvertCommand, AFullDeviceIsAWriteFaultNamingIt) {
  TempDirectory dir;
  dir.File("in.txt", "Hello\r\n");
  // /dev/full opens normally and fails on writing with "No space left on device". It is a device,
  // not a file the command made, so the message says incomplete and not removed.
  const ProgramResult result = Convert({"c", "in.txt", "/dev/full"}, dir.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "zankit: cannot write '/dev/full': No space left on device; the program written is "
            "incomplete\n");
}

// Whether the program is far larger than the output's block or fits in it, and so only fails when
// the file is closed.
TEST(ConvertCommand, AFullDiskLeavesNoHalfWrittenProgram) {
  for (const std::size_t textSize : {200 * 1024, 40 * 1024}) {
    SCOPED_TRACE(textSize);
    TempDirectory diskDir;
    const testing_support::SmallDisk disk(diskDir.path(), 512 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk to fill: " << disk.whyNot();
    ASSERT_TRUE(disk.Fill(diskDir / "filler", 24 * 1024));
    TempDirectory dir;
    const std::string text = dir.File("in.txt", std::string(textSize, 'x') + "\r\n");
    const ProgramResult result = Convert({"c", text, diskDir / "WORK."}, dir.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "zankit: cannot write '" + diskDir / "WORK.C" +
                              "': No space left on device; the incomplete program is removed\n");
    EXPECT_FALSE(ReadFile(diskDir / "WORK.C").has_value());
  }
}

// The output named may be one of the file's names, or a symbolic link to it: the program written
// before the fault goes with the name, and no other name keeps it (nor the space it takes).
TEST(ConvertCommand, AFailedWriteLeavesTheProgramUnderNoOtherName) {
  struct Case {
    const char* what;
    std::function<void(const TempDirectory&)> prepare;  // OUT, and KEEP: the file's other name
    bool outRemains;                                    // OUT stays, as the link it is
  };
  const Case cases[] = {
      {"a hard link",
       [](const TempDirectory& dir) {
         dir.File("KEEP", "old\r\n");
         ASSERT_EQ(link((dir / "KEEP").c_str(), (dir / "OUT").c_str()), 0);
       },
       false},
      {"a symbolic link",
       [](const TempDirectory& dir) {
         dir.File("KEEP", "old\r\n");
         ASSERT_EQ(symlink("KEEP", (dir / "OUT").c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    dir.File("in.txt", std::string(200 * 1024, 'x') + "\r\n");
    c.prepare(dir);
    ProgramRun run;
    // No file may grow past 64 KiB: a write beyond is "File too large", as a full disk's is.
    run.argv = {"/bin/sh", "-c",
                std::string("ulimit -f 128 && exec ") + ZANKIT_BIN + " convert c in.txt OUT"};
    run.cwd = dir.path();
    const ProgramResult result = testing_support::Run(run);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "zankit: cannot write 'OUT': File too large; the incomplete program is removed\n");
    struct stat out;
    EXPECT_EQ(lstat((dir / "OUT").c_str(), &out) == 0, c.outRemains);
    EXPECT_EQ(ReadFile(dir / "KEEP").value_or("(no file)").size(), 0u);  // kept, empty
  }
}

// The disk's space comes back with the program, whatever name keeps the file.
TEST(ConvertCommand, AFullDiskIsNotLeftFullByAFileWithAnotherName) {
  TempDirectory diskDir;
  const testing_support::SmallDisk disk(diskDir.path(), 512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no small disk to fill: " << disk.whyNot();
  ASSERT_TRUE(disk.Fill(diskDir / "filler", 200 * 1024));
  const std::string keep = diskDir / "KEEP.C";
  std::ofstream(keep) << "old\r\n";
  ASSERT_EQ(link(keep.c_str(), (diskDir / "WORK.C").c_str()), 0);
  struct statvfs before;
  ASSERT_EQ(statvfs(diskDir.path().c_str(), &before), 0);
  TempDirectory dir;
  const std::string text = dir.File("in.txt", std::string(400 * 1024, 'x') + "\r\n");
  const ProgramResult result = Convert({"c", text, diskDir / "WORK."}, dir.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "zankit: cannot write '" + diskDir / "WORK.C" +
                            "': No space left on device; the incomplete program is removed\n");
  EXPECT_FALSE(ReadFile(diskDir / "WORK.C").has_value());
  EXPECT_EQ(ReadFile(keep).value_or("(no file)").size(), 0u);  // kept, empty
  struct statvfs after;
  ASSERT_EQ(statvfs(diskDir.path().c_str(), &after), 0);
  EXPECT_GE(after.f_bfree, before.f_bfree);
}

// zankit convert started in the background, its text a FIFO that the test writes and holds open.
class ConversionFromAFifo {
 public:
  // Standard output goes to the file `out` of the directory.
  ConversionFromAFifo(const TempDirectory& dir, const std::vector<std::string>& args)
      : fifo_(testing_support::ReplaceByHeldFifo(dir.File("text"))), errPath_(dir / "err") {
    pid_ = fork();
    if (pid_ != 0) return;
    const int in = open((dir / "text").c_str(), O_RDONLY);
    const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Whoever started the tests may have left these ignored (a background job of a script).
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    std::vector<char*> argv = {const_cast<char*>(ZANKIT_BIN), const_cast<char*>("convert")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ~ConversionFromAFifo() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(fifo_);
  }
  ConversionFromAFifo(const ConversionFromAFifo&) = delete;
  ConversionFromAFifo& operator=(const ConversionFromAFifo&) = delete;

  // Writes the bytes into the FIFO and waits until the program has read them all and waits for
  // more; false when that does not come within half a minute.
  bool FeedAndWait(std::string_view bytes) {
    return FeedUntil(bytes,
                     [&] { return bytes.empty() && testing_support::WaitsForMoreOf(pid_, fifo_); });
  }

  // Writes the bytes into the FIFO as the program takes them (those taken are removed) until
  // `done` holds; false when that does not come within half a minute.
  bool FeedUntil(std::string_view& bytes, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!bytes.empty()) {
        const ssize_t wrote = write(fifo_, bytes.data(), bytes.size());
        if (wrote > 0) bytes.remove_prefix(static_cast<std::size_t>(wrote));
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The wait status, once it has ended; killed when that takes more than half a minute.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) kill(pid_, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reaped_ = true;
    return status;
  }

  pid_t pid() const { return pid_; }
  std::string err() const { return ReadWholeFile(errPath_); }

 private:
  int fifo_;
  std::string errPath_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Interrupted, as gzip is, the command removes its output file, whatever it holds by then, and
// the status still names the signal; nothing is said.
TEST(ConvertCommand, AnEndingSignalRemovesTheUnfinishedOutputFile) {
  struct Case {
    int sig;
    std::size_t textSize;  // far more than the output's block, or less than it
  };
  const Case cases[] = {
      {SIGINT, 300 * 1024}, {SIGTERM, 300 * 1024}, {SIGHUP, 300 * 1024},
      {SIGINT, 100},        {SIGTERM, 100},        {SIGHUP, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + ", " + std::to_string(c.textSize));
    TempDirectory dir;
    ConversionFromAFifo run(dir, {"c", "-", "out.c"});
    ASSERT_TRUE(run.FeedAndWait(std::string(c.textSize - 2, 'y') + "\r\n"));
    // The program is under way: its file has the first blocks, or nothing yet.
    const std::optional<std::string> written = ReadFile(dir / "out.c");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->size() > 0, c.textSize > 64 * 1024);
    ASSERT_EQ(kill(run.pid(), c.sig), 0);
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_FALSE(ReadFile(dir / "out.c").has_value());
    EXPECT_EQ(run.err(), "");
  }
}

// Nor does another name of the file, or the file a symbolic link leads to, keep what was written.
TEST(ConvertCommand, AnEndingSignalLeavesTheProgramUnderNoOtherName) {
  for (const bool hardLink : {true, false}) {
    SCOPED_TRACE(hardLink ? "a hard link" : "a symbolic link");
    TempDirectory dir;
    dir.File("KEEP", "old\r\n");
    ASSERT_EQ(hardLink ? link((dir / "KEEP").c_str(), (dir / "out.c").c_str())
                       : symlink("KEEP", (dir / "out.c").c_str()),
              0);
    ConversionFromAFifo run(dir, {"c", "-", "out.c"});
    ASSERT_TRUE(run.FeedAndWait(std::string(300 * 1024, 'y') + "\r\n"));
    ASSERT_GT(ReadFile(dir / "KEEP").value_or("").size(), 64u * 1024);  // under way
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(ReadFile(dir / "KEEP").value_or("(no file)").size(), 0u);  // kept, empty
    struct stat out;
    EXPECT_EQ(lstat((dir / "out.c").c_str(), &out) == 0, !hardLink);
    EXPECT_EQ(run.err(), "");
  }
}

// Standard output is not the command's to remove: it gets what was converted, as before.
TEST(ConvertCommand, AnEndingSignalLeavesStandardOutputWhatWasConverted) {
  TempDirectory dir;
  ConversionFromAFifo run(dir, {"c", "-"});
  ASSERT_TRUE(run.FeedAndWait("first\r\n"));
  ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
  const int status = run.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(ReadWholeFile(dir / "out"),
            "#include \"stdio.h\"\r\nmain()\r\n{\r\nprintf(\"first\\n\");\r\n");
}

// An output that stops taking bytes (a FIFO whose reader never reads) holds the conversion up,
// but an ending signal still ends it at once, by that signal.
TEST(ConvertCommand, AnEndingSignalEndsAConversionToAStalledOutput) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    TempDirectory dir;
    const int stalled = testing_support::ReplaceByHeldFifo(dir.File("stalled"));
    ASSERT_GE(stalled, 0);
    ConversionFromAFifo run(dir, {"c", "-", "stalled"});
    const std::string text(4 * 1024 * 1024 / 20, 'y');
    std::string lines;
    for (int i = 0; i < 20; ++i) lines += text + "\r\n";
    std::string_view feed = lines;
    ASSERT_TRUE(run.FeedUntil(feed, [&] {
      int unread = 0;
      return ioctl(stalled, FIONREAD, &unread) == 0 && unread >= 65536;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(kill(run.pid(), sig), 0);
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(run.err(), "");
    close(stalled);
  }
}

// A FIFO named as the text is read as cat reads it: the command waits for a writer that comes
// late and reads until it closes; with none, it waits until it is ended.
TEST(ConvertCommand, AFifoAsTheTextWaitsForItsWriter) {
  TempDirectory dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    std::thread late([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // Non-blocking, so that a reader already gone fails the open instead of hanging the test.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      int writer = -1;
      while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_GE(writer, 0);
      EXPECT_EQ(write(writer, "a\r\n", 3), 3);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(write(writer, "b\r\n", 3), 3);
      close(writer);
    });
    const ProgramResult result = Convert({"c", "fifo", "-"}, dir.path());
    late.join();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "#include \"stdio.h\"\r\nmain()\r\n{\r\nprintf(\"a\\n\");\r\nprintf(\"b\\n\");\r\n"
              "\r\n}\r\n");
  }
  {
    ConversionFromAFifo run(dir, {"c", "fifo", "out.c"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(run.pid(), SIGINT), 0);
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_FALSE(ReadFile(dir / "out.c").has_value());
    EXPECT_EQ(run.err(), "");
  }
}

// With just enough descriptors for the text and the output (and the three standard ones), or one
// more, nothing the reading of the text needs besides takes the output's.
TEST(ConvertCommand, DescriptorsForTheTextAndTheOutputAreEnough) {
  TempDirectory dir;
  std::string text;
  for (int i = 0; text.size() < 600 * 1024; ++i) text += "line " + std::to_string(i) + "\r\n";
  dir.File("in.txt", text);
  const ProgramResult unlimited = Convert({"c", "in.txt"}, dir.path());
  ASSERT_EQ(unlimited.exitCode, 0);
  for (const int limit : {5, 6, 7, 8}) {
    SCOPED_TRACE(limit);
    ProgramRun run;
    run.argv = {"/bin/sh", "-c",
                // Only the standard descriptors below the limit, as from a login shell.
                "exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-; ulimit -n " + std::to_string(limit) +
                    " && exec " + ZANKIT_BIN + " convert c in.txt out.c"};
    run.cwd = dir.path();
    const ProgramResult result = testing_support::Run(run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(ReadWholeFile(dir / "out.c") == unlimited.out);
  }
}

TEST(ConvertCommand, AFailedReadOfTheTextLeavesNoProgram) {
  TempDirectory dir;
  // Opens, but reading it fails: the process's memory at address 0 is never mapped.
  const ProgramResult result = Convert({"c", "/proc/self/mem", "WORK."}, dir.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "zankit: cannot read '/proc/self/mem': Input/output error; the incomplete program is "
            "removed\n");
  // The text lies outside this directory, so zero entries means that WORK.C is gone.
  EXPECT_EQ(dir.EntryCount(), 0u);
}

}  // namespace
