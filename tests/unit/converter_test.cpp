// The text-to-source converter as the file tool's "Convert" runs it: the language menu, the
// screen, the "out> " prompt and the bytes of the generated programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/core/system.h"
#include "platform/files/redirection.h"
#include "shell/tool_shell.h"
#include "tests/support/conversion_run.h"

namespace {

using testing_support::ConversionRun;
using testing_support::CrLfLines;
using testing_support::DirectoryListing;
using testing_support::FileExists;
using testing_support::ReadWholeFile;
using testing_support::WriteFile;
using namespace std::string_literals;

// Run after conversions that ended by an exception too, so it also proves that unwinding takes the
// redirections off. The checks are non-fatal: a failure is recorded and the caller goes on to its
// own comparisons.
void ExpectNothingRedirected() {
  EXPECT_EQ(platform::CurrentInputRedirection(), nullptr);
  EXPECT_EQ(platform::CurrentOutputRedirection(), nullptr);
}

// Converts the text with the language chosen by the menu keys into the file OUT and returns it.
std::string Convert(std::string_view menuKeys, std::string_view text) {
  ConversionRun run(text);
  // A name without a full stop gets no extension, so the program is in OUT whichever language the
  // menu keys chose.
  const int code = run.Run(std::string(menuKeys) + "OUT\r");
  EXPECT_EQ(code, 0);
  // A key left over would mean that the menu or the prompt ended before it took the whole script.
  EXPECT_TRUE(run.h.keys.exhausted());
  ExpectNothingRedirected();
  return ReadWholeFile("OUT");
}

// The names as DirectoryListing shows them.
std::string Listing(std::vector<std::string> names) {
  // Byte order puts capitals first: WORK.MOD comes before in.txt, whatever order the caller gave.
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const auto& name : names) listing += (listing.empty() ? "" : " ") + name;
  return listing;
}

// The character at i is the letter i % 26, so Pattern(28) ends in "zab". A piece lost, doubled or
// moved shows up in a comparison, unless it is off by a multiple of 26.
std::string Pattern(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

// Changes the first occurrence alone and gives the text back as it was when there is none. The
// hello programs hold Hello once, so this turns them into the program for another single line.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The expected programs, written out in full rather than built by the converter's own code. An
// empty string in the last field belongs to a language with neither header nor footer.
struct Language {
  const char* name;
  const char* key;     // chooses it in the language menu
  std::string hello;   // the program for the one line Hello
  std::string sample;  // ... for Hello, an empty line and World
  std::string empty;   // ... for a text without lines
};

// Built at the first call and kept, so references and pointers to its elements stay good between
// calls. The order matters: tests below take Modula-2 as element 0 and C as element 4.
const std::vector<Language>& Languages() {
  static const std::vector<Language> languages = {
      {"Modula-2", "m",
       CrLfLines({"MODULE Work;", "FROM InOut IMPORT WriteString, WriteLn;", "BEGIN",
                  "WriteString(\"Hello\");", "WriteLn;", "WriteLn;", "END Work."}),
       CrLfLines({"MODULE Work;", "FROM InOut IMPORT WriteString, WriteLn;", "BEGIN",
                  "WriteString(\"Hello\");", "WriteLn;", "WriteString(\"\");", "WriteLn;",
                  "WriteString(\"World\");", "WriteLn;", "WriteLn;", "END Work."}),
       CrLfLines({"MODULE Work;", "FROM InOut IMPORT WriteString, WriteLn;", "BEGIN", "WriteLn;",
                  "END Work."})},
      {"Pascal", "p",
       CrLfLines({"PROGRAM Work (INPUT,OUTPUT);", "BEGIN", "WRITELN('Hello');", "", "END."}),
       CrLfLines({"PROGRAM Work (INPUT,OUTPUT);", "BEGIN", "WRITELN('Hello');", "", "WRITELN('');",
                  "", "WRITELN('World');", "", "END."}),
       CrLfLines({"PROGRAM Work (INPUT,OUTPUT);", "BEGIN", "END."})},
      {"Tiny Pascal", "t",
       CrLfLines({"function MAIN (input,output);", "begin", "writeln('Hello');", "", "end;"}),
       CrLfLines({"function MAIN (input,output);", "begin", "writeln('Hello');", "", "writeln('');",
                  "", "writeln('World');", "", "end;"}),
       CrLfLines({"function MAIN (input,output);", "begin", "end;"})},
      {"Lisp", "l", CrLfLines({"(PRINT \"Hello\")"}),
       CrLfLines({"(PRINT \"Hello\")", "(PRINT \"\")", "(PRINT \"World\")"}), ""},
      {"C", "c",
       CrLfLines({"#include \"stdio.h\"", "main()", "{", "printf(\"Hello\\n\");", "", "}"}),
       CrLfLines({"#include \"stdio.h\"", "main()", "{", "printf(\"Hello\\n\");",
                  "printf(\"\\n\");", "printf(\"World\\n\");", "", "}"}),
       CrLfLines({"#include \"stdio.h\"", "main()", "{", "", "}"})},
      {"QuickBasic", "q", CrLfLines({"PRINT\"Hello\""}),
       CrLfLines({"PRINT\"Hello\"", "PRINT\"\"", "PRINT\"World\""}), ""},
      {"GW-BASIC", "g", CrLfLines({"   10  PRINT\"Hello\""}),
       CrLfLines({"   10  PRINT\"Hello\"", "   20  PRINT\"\"", "   30  PRINT\"World\""}), ""},
      {"DOS batch file", "d", CrLfLines({"@echo off", "echo Hello"}),
       CrLfLines({"@echo off", "echo Hello", "echo ", "echo World"}), CrLfLines({"@echo off"})},
  };
  return languages;
}

TEST(Converter, WorkedExamplesByteForByte) {
  EXPECT_EQ(Convert("m", "Hello\r\nWorld\r\n"),
            CrLfLines({"MODULE Work;", "FROM InOut IMPORT WriteString, WriteLn;", "BEGIN",
                       "WriteString(\"Hello\");", "WriteLn;", "WriteString(\"World\");", "WriteLn;",
                       "WriteLn;", "END Work."}));
  // Tiny Pascal text goes out in pieces of at most 15 characters, and the count runs on over the
  // line end. Hello uses 5, which leaves 10 for a to j; k to y fill the next piece, and z is left
  // for the writeln that ends the line.
  EXPECT_EQ(Convert("t", "Hello\r\nabcdefghijklmnopqrstuvwxyz\r\n"),
            CrLfLines({"function MAIN (input,output);", "begin", "writeln('Hello');", "",
                       "write('abcdefghij');", "write('klmnopqrstuvwxy');", "writeln('z');", "",
                       "end;"}));
  EXPECT_EQ(Convert("g", "Hello\r\nWorld\r\n"),
            "   10  PRINT\"Hello\"\r\n   20  PRINT\"World\"\r\n");
}

TEST(Converter, EveryTemplateHeaderStatementExtrasAndFooter) {
  for (const Language& language : Languages()) {
    SCOPED_TRACE(language.name);
    // The empty line in the middle must give a statement of its own, with an empty string in it,
    // and not be skipped.
    EXPECT_EQ(Convert(language.key, "Hello\r\n\r\nWorld\r\n"), language.sample);
  }
}

TEST(Converter, TextsWithoutLinesGiveHeaderAndFooterOnly) {
  for (const Language& language : Languages()) {
    SCOPED_TRACE(language.name);
    EXPECT_EQ(Convert(language.key, ""), language.empty);
    // 1AH ends the text wherever it stands, so as the first character it leaves no lines at all,
    // not one empty line.
    EXPECT_EQ(Convert(language.key, "\x1a"), language.empty);
    // The literal is in two parts because a hexadecimal escape takes in every hex digit that
    // follows: the a of "after" would become part of \x1a.
    EXPECT_EQ(Convert(language.key,
                      "\x1a"
                      "after the end\r\n"),
              language.empty);
  }
}

TEST(Converter, LfAndCrAloneEndLinesAndALastLineWithoutLineEndIsKept) {
  for (const Language& language : Languages()) {
    SCOPED_TRACE(language.name);
    EXPECT_EQ(Convert(language.key, "Hello\n\nWorld\n"), language.sample);
    // Two CRs are two line ends, so the empty line of the sample is there just as with CR LF
    // twice.
    EXPECT_EQ(Convert(language.key, "Hello\r\rWorld\r"), language.sample);
    EXPECT_EQ(Convert(language.key, "Hello\r\n\r\nWorld"), language.sample);
    EXPECT_EQ(Convert(language.key, "Hello\n\nWorld"), language.sample);
    // 1EH ends a line as CR and LF do. World has no line end here, only the 1AH that stops the
    // text, and is still written as a whole line.
    EXPECT_EQ(Convert(language.key, "Hello\x1e\x1eWorld\x1a"), language.sample);
  }
}

TEST(Converter, LineEndsOfEveryKindInOneText) {
  // CR LF and 1EH LF are one line end each; CR, LF and 1EH alone are one each, in any order.
  const std::string c = Convert("c", "a\r\r\nb\n\rc\n\nd\x1e\ne\x1e\x1e\nf\n\x1eg");
  // Seven letters and five empty lines make twelve statements. After a, the first CR ends its line
  // and the CR LF ends an empty one; after b, LF and then CR are two ends. Only d and e follow
  // each other directly, since 1EH LF between them is a single end.
  EXPECT_EQ(c, CrLfLines({"#include \"stdio.h\"", "main()", "{", "printf(\"a\\n\");",
                          "printf(\"\\n\");", "printf(\"b\\n\");", "printf(\"\\n\");",
                          "printf(\"c\\n\");", "printf(\"\\n\");", "printf(\"d\\n\");",
                          "printf(\"e\\n\");", "printf(\"\\n\");", "printf(\"f\\n\");",
                          "printf(\"\\n\");", "printf(\"g\\n\");", "", "}"}));
}

TEST(Converter, TextIsCopiedUnescapedAndNulEndsWhatIsWrittenOfItsLine) {
  // The s suffix gives the literal its full length; as a plain C string it would stop at the NUL.
  // In the result cd is gone, but the line's statement is closed as usual and the next line is
  // untouched.
  EXPECT_EQ(
      Convert("c", "say \"hi\" 100% \\t\tx'\r\nab\0cd\r\nnext\r\n"s),
      CrLfLines({"#include \"stdio.h\"", "main()", "{", "printf(\"say \"hi\" 100% \\t\tx'\\n\");",
                 "printf(\"ab\\n\");", "printf(\"next\\n\");", "", "}"}));
}

TEST(Converter, ALineOfTenThousandCharactersConvertsWholeInEveryLanguage) {
  const std::string line = Pattern(10000);
  for (const Language& language : Languages()) {
    if (std::string(language.key) == "t") continue;  // in pieces, below
    SCOPED_TRACE(language.name);
    EXPECT_EQ(Convert(language.key, "Hello\r\n"), language.hello);
    EXPECT_EQ(Convert(language.key, line + "\r\n"), Replace(language.hello, "Hello", line));
    // Without a line end, the last line must still come out whole and give the same program.
    EXPECT_EQ(Convert(language.key, line), Replace(language.hello, "Hello", line));
  }
  std::string pieces = CrLfLines({"function MAIN (input,output);", "begin"});
  // Takes full pieces only: 10000 is 666 times 15 and 10 over, so the last round starts at 9975
  // and the loop stops at 9990.
  for (std::size_t at = 0; at + 15 <= line.size(); at += 15) {
    pieces += "write('" + line.substr(at, 15) + "');\r\n";
  }
  // The remainder, 10000 % 15 = 10 characters from 9990 on, goes into the writeln that closes the
  // line.
  pieces += "writeln('" + line.substr(line.size() - line.size() % 15) + "');\r\n\r\nend;\r\n";
  EXPECT_EQ(Convert("t", line + "\r\n"), pieces);
}

TEST(Converter, LinesAroundTheBufferSizeConvertWhole) {
  // The lengths lie on both sides of 179 and of twice 179. The short line after each one shows
  // that nothing of the long line is carried into the next statement.
  for (std::size_t length : {178u, 179u, 180u, 358u, 359u}) {
    SCOPED_TRACE(length);
    const std::string line = Pattern(length);
    EXPECT_EQ(Convert("l", line + "\r\nend\r\n"),
              "(PRINT \"" + line + "\")\r\n(PRINT \"end\")\r\n");
  }
}

TEST(Converter, NulCutsTheRestOfALongLineWhereverItFalls) {
  for (std::size_t at : {0u, 178u, 179u, 180u, 500u}) {
    SCOPED_TRACE(at);
    const std::string line = Pattern(1000);
    std::string text = line;
    // Overwrites a character and keeps the string's length, so the rest of the line still reaches
    // the converter and has to be dropped there. At 0 nothing is left to write and the statement
    // is PRINT"".
    text[at] = '\0';
    EXPECT_EQ(Convert("q", text + "\r\nnext\r\n"),
              "PRINT\"" + line.substr(0, at) + "\"\r\nPRINT\"next\"\r\n");
  }
}

TEST(Converter, TinyPascalPiecesCarryAcrossLines) {
  // The first line fills its piece exactly, so that piece goes out as a write and the line end
  // needs a writeln with an empty string. The count then starts afresh, and xy fits in one piece.
  EXPECT_EQ(Convert("t", "abcdefghijklmno\r\nxy\r\n"),
            CrLfLines({"function MAIN (input,output);", "begin", "write('abcdefghijklmno');",
                       "writeln('');", "", "writeln('xy');", "", "end;"}));
  // A NUL cuts only the piece it is in.
  EXPECT_EQ(Convert("t", "abc\0defghijklmnopq\r\n"s),
            CrLfLines({"function MAIN (input,output);", "begin", "write('abc');", "writeln('opq');",
                       "", "end;"}));
}

// Line i, counted from 0, has the number 10 * (i + 1). Index 6552 gives 65530 and 6553 gives
// 65540, the first past what 16 bits hold.
TEST(Converter, GwBasicNumbersGoOnPast65535) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "x\r\n";
  const std::string program = Convert("g", text);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < program.size();) {
    const auto end = program.find("\r\n", start);
    // This must be fatal. With npos, start would become npos + 2, which wraps round to 1, and the
    // loop would begin again without end.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(program.substr(start, end - start));
    start = end + 2;
  }
  // Fatal as well, since the fixed indices below would otherwise read beyond the vector.
  ASSERT_EQ(lines.size(), 10000u);
  EXPECT_EQ(lines[998], " 9990  PRINT\"x\"");
  EXPECT_EQ(lines[999], "10000  PRINT\"x\"");
  EXPECT_EQ(lines[6552], "65530  PRINT\"x\"");
  EXPECT_EQ(lines[6553], "65540  PRINT\"x\"");
  EXPECT_EQ(lines[9999], "100000  PRINT\"x\"");  // wider than the field, never cut
}

// Letters choose at once in either case, while Enter takes the marked entry, at first Modula-2. Up
// from the first entry wraps to the last, End goes there directly, and a letter that names no
// entry, such as x, is passed over.
TEST(Converter, LanguageMenuKeys) {
  struct Case {
    const char* keys;
    const char* language;
  } cases[] = {
      {"c", "C"},
      {"C", "C"},
      {"l", "Lisp"},
      {"\r", "Modula-2"},
      {"\x1b[A\r", "DOS batch file"},
      {"\x1b[B\x1b[B\r", "Tiny Pascal"},
      {"x\x1b[F\r", "DOS batch file"},
      {"G", "GW-BASIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Language* expected = nullptr;
    for (const Language& language : Languages()) {
      if (std::string(language.name) == c.language) expected = &language;
    }
    // Catches a language name in the table above that is spelled differently from the list, before
    // the pointer is used.
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(Convert(c.keys, "Hello\r\n"), expected->hello);
  }
}

TEST(Converter, LanguageMenuBoxStaysAfterAChoice) {
  ConversionRun run("Hello\r\n");
  // The script chooses the last entry and has no name for the prompt. The exception ends the run
  // there, which leaves the screen as it was while waiting.
  EXPECT_THROW(run.Run("\x1b[A\r"), platform::ScriptExhausted);  // waiting at "out> "
  EXPECT_EQ(run.h.Text(8, 26, 18), "\xc9\xcd\xcd\xcd\xcdLanguage\xcd\xcd\xcd\xcd\xbb");
  EXPECT_EQ(run.h.Text(9, 27, 16), " Modula-2       ");
  EXPECT_EQ(run.h.Text(16, 27, 16), " DOS batch file ");
  // The bar is on the entry that was chosen, eight rows of entries from 9 to 16, and no longer on
  // the first one.
  EXPECT_EQ(run.h.Attr(16, 27), 0x70);
  EXPECT_EQ(run.h.Attr(9, 27), 0x07);
  EXPECT_EQ(run.h.Char(17, 43), 0xbc);
  ExpectNothingRedirected();
}

TEST(Converter, EscInTheLanguageMenuIsAnInvalidChoiceAndWritesNoFile) {
  ConversionRun run("Hello\r\n");
  EXPECT_EQ(run.Run("\x1b"), 0);
  // The expected rows are filled with blanks to the window's 38 columns, so remains of earlier
  // text would fail the comparison: 23 characters and 15 blanks here, 14 and 24 in the next row.
  EXPECT_EQ(run.h.Text(19, 41, 38), "Text - to - source code" + std::string(15, ' '));
  EXPECT_EQ(run.h.Text(20, 41, 38), "Invalid choice" + std::string(24, ' '));
  EXPECT_EQ(run.h.Text(21, 41, 38), std::string(38, ' '));
  EXPECT_EQ(run.h.Text(8, 26, 18), std::string(18, ' '));  // the box is gone
  EXPECT_EQ(run.h.screen.cursorRow(), 21);
  EXPECT_EQ(run.h.screen.cursorCol(), 41);
  EXPECT_EQ(DirectoryListing(), "in.txt");
  ExpectNothingRedirected();
}

TEST(Converter, TitlesPreviewsHintsAndDefaultExtensions) {
  struct Case {
    const char* key;
    std::vector<std::string> actionRows;  // rows 19 to 22 while "out> " waits
    const char* hint;
    const char* extension;
  } cases[] = {
      {"m",
       {"Text-to-Modula-2 source file ", "* The first & last lines will be: ", "* MODULE Work;",
        "* END Work."},
       "[MOD]->",
       "MOD"},
      {"p",
       {"* The first & last lines will be:", "* PROGRAM Work (INPUT,OUTPUT);", "* END.", ""},
       "[PAS]->",
       "PAS"},
      {"t",
       {"* The first & last lines will be:", "* function MAIN (input,output);", "* end;", ""},
       "[PAS]->",
       "PAS"},
      {"l", {"Text - to - source code", "Text-to-LISP  source file", "", ""}, "[LSP]->", "LSP"},
      {"c", {"Text - to - source code", "Text - to - C source file", "", ""}, "[C]->", "C"},
      {"q", {"Text - to - source code", "Text-to-BASIC source file", "", ""}, "[BAS]->", "BAS"},
      {"g", {"Text - to - source code", "Text-to-GWBASIC source file", "", ""}, "[BAS]->", "BAS"},
      {"d", {"Text - to - source code", "Text - to - .bat file", "", ""}, "[BAT]->", "BAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    {
      ConversionRun run("Hello\r\n");
      // WORK. is typed without Enter, so the run stops with the name still on the input line and
      // the titles still in the action window.
      EXPECT_THROW(run.Run(std::string(c.key) + "WORK."), platform::ScriptExhausted);
      for (int i = 0; i < 4; ++i) {
        std::string row = c.actionRows[i];
        row.resize(38, ' ');
        EXPECT_EQ(run.h.Text(19 + i, 41, 38), row) << run.h.Dump();
      }
      std::string input = std::string(c.hint) + "out> WORK.";
      // Taken before the row is padded. For C the text "[C]->out> WORK." has 15 characters, and
      // from column 4 that puts the cursor at 19.
      const int cursorCol = 4 + static_cast<int>(input.size());
      input.resize(75, ' ');
      EXPECT_EQ(run.h.Text(6, 4, 75), input);
      EXPECT_EQ(run.h.screen.cursorRow(), 6);
      EXPECT_EQ(run.h.screen.cursorCol(), cursorCol);
      ExpectNothingRedirected();
    }
    ConversionRun run("Hello\r\n");
    EXPECT_EQ(run.Run(std::string(c.key) + "WORK.\r"), 0);
    // The full stop at the end of the name asks for the language's extension: WORK. becomes WORK.C
    // or WORK.MOD.
    EXPECT_EQ(DirectoryListing(), Listing({"WORK." + std::string(c.extension), "in.txt"}));
    EXPECT_EQ(run.h.Text(6, 4, 75), std::string(75, ' '));  // the prompt's line was ended
  }
}

TEST(Converter, NameWithoutFullStopGetsNoExtensionAndAnExistingFileIsReplaced) {
  {
    ConversionRun run("Hello\r\n");
    EXPECT_EQ(run.Run("mWORK\r"), 0);
    EXPECT_EQ(DirectoryListing(), Listing({"WORK", "in.txt"}));
    EXPECT_EQ(ReadWholeFile("WORK"), Languages()[0].hello);
  }
  ConversionRun run("Hello\r\n");
  // Far longer than the new program, so if the old file were written over without being cut, the
  // x's after the end would show.
  WriteFile("WORK.MOD", std::string(100000, 'x'));
  EXPECT_EQ(run.Run("mWORK.\r"), 0);
  EXPECT_EQ(ReadWholeFile("WORK.MOD"), Languages()[0].hello);
}

TEST(Converter, OutputNameEditing) {
  // The cases choose C first, so a name ending in a full stop gets the extension C. Of seventy
  // typed characters 66 are kept, and the Enter after them still ends the name.
  struct Case {
    std::string keys;  // typed at "out> "
    std::string file;
  } cases[] = {
      {"abc\bd\r", "abd"},
      {"abc\x7f"
       "d\r",
       "abd"},                        // the Backspace key of most terminals
      {"wrong\x1b[3~ok.\r", "ok.C"},  // Delete erases the whole name
      {std::string(70, 'n') + "\r", std::string(66, 'n')},
      {"\rsecond\r", "second"},       // the empty name asks again
      {"\b\x1b[3~x\x1b[Dy\r", "xy"},  // nothing to erase; cursor keys do nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ConversionRun run("Hello\r\n");
    EXPECT_EQ(run.Run("c" + c.keys), 0);
    EXPECT_EQ(DirectoryListing(), Listing({c.file, "in.txt"}));
    EXPECT_EQ(ReadWholeFile(c.file), Languages()[4].hello);
  }
}

TEST(Converter, OutputNameEchoAndErasing) {
  ConversionRun run("Hello\r\n");
  EXPECT_THROW(run.Run("cabc\b"), platform::ScriptExhausted);
  EXPECT_EQ(run.h.Text(6, 4, 20), "[C]->out> ab        ");
  // Column 4, ten characters of hint and prompt, then the two letters left: 4 + 10 + 2 = 16. With
  // the whole name erased the cursor is back at 14.
  EXPECT_EQ(run.h.screen.cursorCol(), 16);

  ConversionRun erased("Hello\r\n");
  EXPECT_THROW(erased.Run("cabc\x1b[3~"), platform::ScriptExhausted);
  EXPECT_EQ(erased.h.Text(6, 4, 20), "[C]->out>           ");
  EXPECT_EQ(erased.h.screen.cursorCol(), 14);
}

TEST(Converter, EscAtThePromptWritesTheProgramIntoTheInputWindow) {
  ConversionRun run("Hello\r\n");
  // Esc gives up the name already typed, and the program goes to the screen instead of a file. The
  // conversion still counts as a success.
  EXPECT_EQ(run.Run("cabc\x1b"), 0);
  EXPECT_EQ(DirectoryListing(), "in.txt");
  const std::string& shown = run.inputWindowText();
  const std::string program =
      "#include \"stdio.h\"\x1emain()\x1e{\x1eprintf(\"Hello\\n\");\x1e\x1e}\x1e";
  // Needed before the subtraction below: were the shown text shorter, the unsigned difference
  // would wrap and substr would throw.
  ASSERT_GE(shown.size(), program.size());
  EXPECT_EQ(shown.substr(shown.size() - program.size()), program);
  // Each of the three letters is wiped by a backspace, a blank and another backspace, and then the
  // line is ended. Line ends appear as 1EH in this text.
  EXPECT_NE(shown.find("[C]->out> abc\b \b\b \b\b \b\x1e"), std::string::npos);
  ExpectNothingRedirected();
}

TEST(Converter, TheTextItselfIsRefusedUnderAnyName) {
  ConversionRun run("Hello\r\n");
  std::filesystem::create_directory("sub");
  // A hard link has its own name and no link to follow, so only the identity of the file itself
  // can tell that it is the text.
  ASSERT_EQ(link("in.txt", "hard.txt"), 0);
  ASSERT_EQ(symlink("in.txt", "soft.txt"), 0);
  ASSERT_EQ(symlink("soft.txt", "chain.txt"), 0);
  std::string keys = "c";
  for (std::string name :
       {"in.txt", "./in.txt", "sub/../in.txt", "hard.txt", "soft.txt", "chain.txt", "in.txt."}) {
    // All names go into one script. Each refusal must lead to a new prompt that takes the next
    // name, and the last name is the one that ends the asking.
    keys += name + "\r";
  }
  // in.txt. gets the extension C: a different file, which is written.
  EXPECT_EQ(run.Run(keys), 0);
  EXPECT_TRUE(run.h.keys.exhausted());
  EXPECT_EQ(ReadWholeFile("in.txt"), "Hello\r\n");
  EXPECT_EQ(ReadWholeFile("in.txt.C"), Languages()[4].hello);
  // Asked again after each refused name, each time after a line end.
  std::size_t prompts = 0;
  for (auto at = run.inputWindowText().find("\x1eout> "); at != std::string::npos;
       at = run.inputWindowText().find("\x1eout> ", at + 1)) {
    ++prompts;
  }
  // Seven names are typed, but the first prompt follows the hint "[C]->" and not a line end, so
  // the search finds only the six that came after refusals.
  EXPECT_EQ(prompts, 6u);

  const std::string absolute = run.dir.path() + "/in.txt";
  // A longer path would be cut at the prompt and name some other file, so the case is tried only
  // where the temporary directory's path is short enough.
  if (absolute.size() <= platform::kOutputNameLength) {
    ConversionRun again("Hello\r\n");
    EXPECT_EQ(again.Run("c" + again.dir.path() + "/in.txt\rok.c\r"), 0);
    EXPECT_EQ(ReadWholeFile("in.txt"), "Hello\r\n");
    EXPECT_EQ(ReadWholeFile("ok.c"), Languages()[4].hello);
  }
}

TEST(Converter, AnExistingFileThatCannotBeWrittenIsAskedAgain) {
  ConversionRun run("Hello\r\n");
  WriteFile("ro.c", "keep me");
  ASSERT_EQ(chmod("ro.c", 0444), 0);
  WriteFile("none.c", "keep me too");
  ASSERT_EQ(chmod("none.c", 0), 0);
  std::filesystem::create_directory("adir");
  // Refused in turn: a read-only file, a file without any permission, a directory, and a name in a
  // directory that does not exist. Only ok.c is left to receive the program.
  EXPECT_EQ(run.Run("cro.c\rnone.c\radir\rmissing/x.c\rok.c\r"), 0);
  EXPECT_TRUE(run.h.keys.exhausted());
  EXPECT_EQ(ReadWholeFile("ro.c"), "keep me");
  // The test needs read permission back before it can see that the contents are unchanged.
  chmod("none.c", 0644);
  EXPECT_EQ(ReadWholeFile("none.c"), "keep me too");
  EXPECT_EQ(ReadWholeFile("ok.c"), Languages()[4].hello);
}

TEST(Converter, AFailedWriteAsksAndAbortEndsWithExitCode8) {
  // Linux's /dev/full opens like any file, but every write to it fails for lack of space, which
  // gives a write fault without filling a disk.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  {
    // Small: the fault shows when the output is closed.
    ConversionRun run("Hello\r\n");
    EXPECT_EQ(run.Run("c/dev/full\ra"), platform::kExitCritical);
    EXPECT_NE(run.inputWindowText().find("Write fault error writing file /dev/full "
                                         "Abort, Retry, Ignore, Fail?a"),
              std::string::npos);
    ExpectNothingRedirected();
  }
  {
    // Large: the fault comes in the middle of the conversion.
    std::string text;
    // 20000 lines of 19 bytes are 380,000 bytes of text, too much to be held back until the output
    // is closed.
    for (int i = 0; i < 20000; ++i) text += "some line of text\r\n";
    ConversionRun run(text);
    EXPECT_EQ(run.Run("c/dev/full\rA"), platform::kExitCritical);
    EXPECT_TRUE(run.h.keys.exhausted());
    ExpectNothingRedirected();
  }
  {
    // Retry writes again and fails again; Fail drops the bytes and the conversion ends.
    ConversionRun run("Hello\r\n");
    // The first r repeats the write, which fails and asks again; f then lets the conversion finish
    // with exit code 0 although nothing was stored.
    EXPECT_EQ(run.Run("c/dev/full\rrf"), 0);
    EXPECT_TRUE(run.h.keys.exhausted());
    const std::string& shown = run.inputWindowText();
    const auto first = shown.find("Write fault error writing file /dev/full");
    ASSERT_NE(first, std::string::npos);
    // Searching from one past the first message proves that the question was really put a second
    // time.
    EXPECT_NE(shown.find("Write fault error writing file /dev/full", first + 1), std::string::npos);
    ExpectNothingRedirected();
  }
}

TEST(Converter, AFailedReadOfTheTextAsksAndEndsTheTextWhereTheAnswerSays) {
  // /proc/self/mem fails with an I/O error from its first byte on, however often it is read.
  if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem here";
  // The program for a text without lines is what must come out when the very first read fails and
  // the answer lets the conversion go on.
  const std::string headerAndFooter = Convert("c", "");
  constexpr std::string_view kAsked =
      "Read fault error reading file /proc/self/mem Abort, Retry, Ignore, Fail?";
  struct Case {
    std::string answers;  // after the name at "out> "
    int exitCode;
    std::size_t timesAsked;
  };
  // Ignore and Fail both end the text and keep exit code 0. In rRf each retry fails again, so the
  // question comes three times before f ends it. Capitals and small letters are both accepted.
  for (const Case& c : {Case{"i", 0, 1}, Case{"F", 0, 1}, Case{"rRf", 0, 3},
                        Case{"a", platform::kExitCritical, 1}}) {
    SCOPED_TRACE(c.answers);
    ConversionRun run("");
    // Puts the failing file in the place of the run's own text, after the run has been set up.
    run.state.fileName = "/proc/self/mem";
    EXPECT_EQ(run.Run("cpm.c\r" + c.answers), c.exitCode);
    EXPECT_TRUE(run.h.keys.exhausted()) << "asked fewer times than answered";
    ExpectNothingRedirected();
    const std::string& shown = run.inputWindowText();
    std::size_t asked = 0;
    for (auto at = shown.find(kAsked); at != std::string::npos; at = shown.find(kAsked, at + 1)) {
      ++asked;
    }
    EXPECT_EQ(asked, c.timesAsked) << shown;
    // The text ends where the read failed: the program holds nothing of it, but is whole, and
    // Abort leaves what was written before.
    const std::string program = ReadWholeFile("pm.c");
    if (c.exitCode == 0) {
      EXPECT_EQ(program, headerAndFooter);
    } else {
      // How much was written before Abort is left open: the file may have any length, even none,
      // as long as it is the beginning of the expected program.
      EXPECT_EQ(program, headerAndFooter.substr(0, program.size()));
    }
  }
}

TEST(Converter, APipeWhoseReaderLeavesIsAWriteFaultNotTheProgramsEnd) {
  std::string text;
  // 50000 lines of 19 bytes, 950,000 in all, are far more than a pipe holds by default on Linux,
  // so the converter is still writing when the reader leaves.
  for (int i = 0; i < 50000; ++i) text += "some line of text\r\n";
  ConversionRun run(text);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  // The reader is there when the output opens, takes a little and goes away. It is another
  // process: a pipe the program holds open itself is no output (nobody else would read it).
  const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Opening without waiting was needed because no writer is there yet. The flag is now cleared so
  // that the child's reads wait for data.
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
  const pid_t readALittle = fork();
  ASSERT_GE(readALittle, 0);
  if (readALittle == 0) {
    char some[100];
    // Until the converter opens the pipe there is no writer and read returns 0 at once, so the
    // child tries again until it has real bytes.
    while (read(reader, some, sizeof some) <= 0) {
    }
    // Leaves the child without running the destructors or exit handlers it copied from the test,
    // which belong to the parent.
    _exit(0);
  }
  // The child must hold the only reading end. With this copy open the pipe would still have a
  // reader after the child left, and the converter would block instead of getting an error.
  close(reader);
  EXPECT_EQ(run.Run("cpipe\ra"), platform::kExitCritical);
  int status = 0;
  // Reaps the child, so no finished process is left for a later test that waits for any child.
  EXPECT_EQ(waitpid(readALittle, &status, 0), readALittle);
  EXPECT_NE(run.inputWindowText().find("Write fault error writing file pipe"), std::string::npos);
  ExpectNothingRedirected();
}

TEST(Converter, WithoutTheTextFileTheKeysAreConverted) {
  ConversionRun run("");
  run.state.fileName = "missing.txt";
  // The output name is asked for first, and what follows is the text: each Enter ends a line and
  // 1AH ends the whole. The name has its own extension, so none is added.
  EXPECT_EQ(run.Run("lout.lsp\rtyped\rtext\r\x1a"), 0);
  EXPECT_EQ(ReadWholeFile("out.lsp"), CrLfLines({"(PRINT \"typed\")", "(PRINT \"text\")"}));
  ExpectNothingRedirected();
}

}  // namespace

namespace {

// The whole way a user goes: the main menu's f, the file name, Convert, a language, the output
// name, then the file tool's and the shell's questions, which read the keyboard again.
TEST(ConverterFromTheFileTool, ConvertsAndGivesTheKeyboardAndScreenBack) {
  testing_support::TempDirectory dir;
  testing_support::ScopedWorkingDirectory workingDirectory(dir.path());
  testing_support::Headless h;
  WriteFile("in.txt", "Hello\r\nWorld\n");
  // The first c after the file name picks Convert and the second picks C in the language menu.
  h.keys.Keys(
      "fin.txt\rcc"
      "out.c\r");
  // The script runs out at the file tool's next question. That it could be asked at all shows that
  // input comes from the keyboard again and no longer from in.txt.
  EXPECT_THROW(h.Run(zankit::RunToolShell), platform::ScriptExhausted);
  ExpectNothingRedirected();
  EXPECT_EQ(h.Text(6, 4, 25), "Is there another file ?  ") << h.Dump();
  EXPECT_EQ(h.Text(19, 41, 25), "Text - to - source code  ");
  EXPECT_EQ(h.Text(20, 41, 25), "Text - to - C source file");
  EXPECT_EQ(h.Text(8, 31, 8), "Language");  // the menu box stays under the later windows
  EXPECT_EQ(ReadWholeFile("out.c"),
            CrLfLines({"#include \"stdio.h\"", "main()", "{", "printf(\"Hello\\n\");",
                       "printf(\"World\\n\");", "", "}"}));
  EXPECT_EQ(ReadWholeFile("in.txt"), "Hello\r\nWorld\n");

  testing_support::Headless again;
  // Esc leaves the language menu without a conversion, and the two n's answer the file tool's
  // question and the shell's. The pause keeps Esc apart from the n, since key sequences begin with
  // the same character.
  again.keys.Keys("fin.txt\rc\x1b").Pause().Keys("nn");
  EXPECT_EQ(again.Run(zankit::RunToolShell), 0);
  EXPECT_TRUE(again.keys.exhausted());
  // The directory is shared with the first run, so out.c is the file written there and the
  // cancelled conversion has added nothing.
  EXPECT_EQ(DirectoryListing(), "in.txt out.c");
}

}  // namespace
