// A child shell that is killed, or ends, with the terminal in a mode of its own (colours, the
// alternate screen, a scroll region, autowrap off, a hidden cursor, application cursor keys): the
// programs' own screen and text come back as they were; and what cymbrel's shell sets on the user's
// terminal itself (mouse reports, insert mode, a title, ...) is undone, however the program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"
#include "tests/support/zankit_session.h"

namespace {

using testing_support::Count;
using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::TempDirectory;
using testing_support::WaitForCount;

struct ChildCase {
  const char* name;
  std::string command;  // typed at the shell's prompt
};
void PrintTo(const ChildCase& c, std::ostream* os) {
  *os << c.name;
}

// Each leaves the terminal in its modes: killed (kill -9 $$) or just ending (exit). Each fits on
// the shell's line and writes no line end, so the screen does not scroll.
const ChildCase kChildCases[] = {
    {"ColoursThenKilled", "printf '\\033[1;33;44mCOLOURED'; kill -9 $$"},
    {"AlternateScreenThenKilled", "printf '\\033[?1049h\\033[44m\\033[2J\\033[HFULL'; kill -9 $$"},
    {"ScrollRegionAutowrapCursorThenKilled",
     "printf '\\033[3;8r\\033[?7l\\033[?25l\\033[?1h\\033[1;33;44m'; kill -9 $$"},
    {"EverythingThenExit",
     "printf '\\033[?1049h\\033[41m\\033[2J\\033[5;10r\\033[?7l\\033[?25lFULL'; exit"},
};

bool CursorBehind(PtyScreen& term, std::string_view text) {
  return term.WaitUntil([&] {
    const int col = term.CursorCol() - static_cast<int>(text.size());
    return col >= 0 && term.Text(term.CursorRow(), col, static_cast<int>(text.size())) == text;
  });
}

// Every cell's character and colours, for "as a fresh run shows it".
struct Picture {
  std::vector<std::string> rows;
  std::vector<std::vector<int>> colours;
};

Picture PictureOf(const PtyScreen& term) {
  Picture picture;
  for (int row = 0; row < term.Rows(); ++row) {
    picture.rows.push_back(term.RowText(row));
    std::vector<int> colours;
    for (int col = 0; col < term.Cols(); ++col) {
      colours.push_back(term.Foreground(row, col) * 1000 + term.Background(row, col));
    }
    picture.colours.push_back(colours);
  }
  return picture;
}

void ExpectSamePicture(const Picture& fresh, const PtyScreen& term) {
  const Picture now = PictureOf(term);
  for (std::size_t row = 0; row < fresh.rows.size(); ++row) {
    EXPECT_EQ(now.rows[row], fresh.rows[row]) << "row " << row;
    EXPECT_EQ(now.colours[row], fresh.colours[row]) << "colours of row " << row << "\n"
                                                    << term.Dump();
  }
}

class ZankitChildMode : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ZankitChildMode, TheScreenComesBackIntact) {
  constexpr std::string_view kQuestion = "Try CYMBREL again (y/n)? -->";
  PtyScreen term(testing_support::ZankitWithShell(ZANKIT_BIN));
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  ASSERT_TRUE(term.Settle());
  const Picture fresh = PictureOf(term);

  testing_support::StartScreenToolShell(term);
  if (HasFatalFailure()) return;
  term.Type(GetParam().command + "\r");

  // The question where the child left the cursor, in the tool's colours (those of its prompt),
  // on the screen as the child found it.
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  ASSERT_TRUE(term.Settle());
  EXPECT_EQ(term.Text(0, 28, 23), "ZANDORA-KIT version 1.2") << term.Dump();
  const int row = term.CursorRow();
  const int col = term.CursorCol() - static_cast<int>(kQuestion.size());
  // Inside the window, never on its frame: the child's terminal is the window's inside.
  EXPECT_TRUE(row >= 1 && row <= 23 && col >= 1) << term.Dump();
  const int menuRow = term.Text(22, 1, 4) == "--->" ? 22 : 21;
  EXPECT_EQ(term.Text(menuRow, 1, 4), "--->") << term.Dump();
  for (int i = 0; i < static_cast<int>(kQuestion.size()); ++i) {
    EXPECT_EQ(term.Foreground(row, col + i), term.Foreground(menuRow, 1)) << term.Dump();
    EXPECT_EQ(term.Background(row, col + i), term.Background(menuRow, 1)) << term.Dump();
  }
  EXPECT_TRUE(term.CursorVisible());

  term.Type("n");
  ASSERT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("y");
  ASSERT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  ASSERT_TRUE(term.Settle());
  ExpectSamePicture(fresh, term);
  // The child drew only into the program's screen: the user's terminal never saw its modes.
  for (std::string_view mode : {"\x1b[?1049h", "\x1b[?1047h", "\x1b[?47h", "\x1b[?1h"}) {
    EXPECT_EQ(term.RawOutput().find(mode), std::string::npos) << "sent " << mode.substr(1);
  }
  term.Type("\x03");
  EXPECT_EQ(term.WaitExit(), 6);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZankitChildMode, ::testing::ValuesIn(kChildCases),
                         [](const auto& info) { return std::string(info.param.name); });

// cymbrel with /bin/sh as its command shell, prompting "host-shell> ".
PtyOptions CymbrelWithShell(bool answersQueries = true) {
  PtyOptions options;
  options.argv = {CYMBREL_BIN};
  options.env = {{"SHELL", "/bin/sh"}, {"PS1", "host-shell> "}};
  options.unsetEnv = {"ENV"};
  options.answersQueries = answersQueries;
  return options;
}

// cymbrel's shell writes to the user's terminal itself; what it left is undone after it.
class CymbrelChildMode : public ::testing::TestWithParam<ChildCase> {};

TEST_P(CymbrelChildMode, TheTerminalComesBackForTheProgramsText) {
  constexpr std::string_view kQuestion = "Try again (y/n)? -->";
  constexpr std::string_view kBoxTitle = "Tobrin L. Harrowind's Screen Manipulator";
  PtyScreen term(CymbrelWithShell());
  ASSERT_TRUE(term.WaitForText("--->")) << term.Dump();
  term.Type("d");
  ASSERT_TRUE(term.WaitForText("host-shell> ")) << term.Dump();
  term.Type(GetParam().command + "\r");

  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  ASSERT_TRUE(term.Settle());
  // The program's earlier text is on the screen again, and its question is not drawn in the
  // child's colours.
  ASSERT_TRUE(term.WaitForText(kBoxTitle)) << term.Dump();
  const int row = term.CursorRow();
  const int col = term.CursorCol() - static_cast<int>(kQuestion.size());
  for (int i = 0; i < static_cast<int>(kQuestion.size()); ++i) {
    EXPECT_EQ(term.Foreground(row, col + i), -1) << term.Dump();
    EXPECT_EQ(term.Background(row, col + i), -1) << term.Dump();
    EXPECT_FALSE(term.Bold(row, col + i));
  }
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_FALSE(term.LineEditingOn());  // the program's raw mode again, for its keys

  // A second shell finds the whole screen scrolling and long lines wrapping.
  term.Type("yd");
  ASSERT_TRUE(term.WaitUntil([&] { return term.RowText(term.CursorRow()).starts_with("host"); }))
      << term.Dump();
  term.Type(
      "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25; do echo; "
      "done; printf '%090d|\\n' 0; exit\r");
  ASSERT_TRUE(CursorBehind(term, kQuestion)) << term.Dump();
  ASSERT_TRUE(term.Settle());
  EXPECT_EQ(term.CursorRow(), term.Rows() - 1) << term.Dump();
  EXPECT_EQ(term.Text(term.CursorRow() - 1, 0, 11), "0000000000|") << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CymbrelChildMode, ::testing::ValuesIn(kChildCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal's modes after these bytes, as a terminal keeps them: each as the last sequence that
// set (CSI ... h) or reset (CSI ... l) it left it, named as in the sequence ("?1000", "4").
std::map<std::string, bool> ModesAfter(std::string_view bytes) {
  std::map<std::string, bool> modes;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t begin = at + 2;
    const std::string prefix = bytes.substr(begin, 1) == "?" ? "?" : "";
    begin += prefix.size();
    std::size_t end = begin;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) != 0 || bytes[end] == ';')) {
      ++end;
    }
    if (end == begin || end >= bytes.size() || (bytes[end] != 'h' && bytes[end] != 'l')) continue;
    for (std::size_t from = begin; from < end;) {
      const std::size_t to = std::min(bytes.find(';', from), end);
      modes[prefix + std::string(bytes.substr(from, to - from))] = bytes[end] == 'h';
      from = to + 1;
    }
  }
  return modes;
}

enum class ShellEnd { kExits, kProgramTerminated };

class CymbrelChildModes : public ::testing::TestWithParam<ShellEnd> {};

TEST_P(CymbrelChildModes, AreUndoneForTheProgramAndForTheUserAfterIt) {
  PtyScreen term(CymbrelWithShell());
  ASSERT_TRUE(term.WaitForText("--->")) << term.Dump();
  term.Type("d");
  ASSERT_TRUE(term.WaitForText("host-shell> ")) << term.Dump();
  const std::size_t childFrom = term.RawOutput().size();
  // The line-drawing character set comes after the word, which must stay readable.
  term.Type(
      "printf '\\033[?1049h\\033[?25l\\033[?1000h\\033[?1002;1003;1006h\\033[?2004h\\033[?1004h"
      "\\033[4h\\033[?6h\\033]2;CHILD\\007READY\\033(0'; " +
      std::string(GetParam() == ShellEnd::kExits ? "exit" : "sleep 30") + "\r");
  ASSERT_TRUE(term.WaitForText("READY")) << term.Dump();
  if (GetParam() == ShellEnd::kExits) {
    ASSERT_TRUE(term.WaitForText("Try again (y/n)? -->")) << term.Dump();
    term.Type("n");
    EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
  } else {
    ASSERT_TRUE(term.Settle());
    ASSERT_EQ(kill(term.Pid(), SIGTERM), 0);
    EXPECT_EQ(term.WaitExit(), 128 + SIGTERM) << term.Dump();
  }
  EXPECT_TRUE(term.CursorVisible());
  const std::string_view raw = term.RawOutput();
  std::map<std::string, bool> modes = ModesAfter(raw);
  for (const char* mode : {"?1049", "?1000", "?1002", "?1003", "?1006", "?2004", "?1004", "4"}) {
    EXPECT_FALSE(modes[mode]) << "mode " << mode << " left on";
  }
  // Turning origin mode off needs the terminal's answer to where the cursor stands, which the
  // handler of an ending signal cannot wait for.
  if (GetParam() == ShellEnd::kExits) {
    EXPECT_FALSE(modes["?6"]) << "origin mode left on";
  }
  EXPECT_TRUE(modes["?25"]) << "cursor left hidden";
  EXPECT_EQ(raw[raw.rfind("\x1b(") + 2], 'B') << "character set left";
  // The title the shell found is pushed before it and popped after it.
  const std::size_t push = raw.rfind("\x1b[22;0t", childFrom);
  const std::size_t pop = raw.find("\x1b[23;0t", raw.find("\x1b]2;CHILD"));
  EXPECT_NE(push, std::string_view::npos) << "no title push before the shell";
  EXPECT_NE(pop, std::string_view::npos) << "no title pop after the shell";
}

INSTANTIATE_TEST_SUITE_P(Ends, CymbrelChildModes,
                         ::testing::Values(ShellEnd::kExits, ShellEnd::kProgramTerminated),
                         [](const auto& info) {
                           return info.param == ShellEnd::kExits ? "ShellExits"
                                                                 : "ProgramTerminated";
                         });

// Origin mode (DECOM) is turned off after cymbrel's shell with the cursor kept where the shell left
// it: cymbrel asks the terminal where the cursor stands (CSI 6 n) and puts it back there.
constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr std::string_view kRepeatQuestion = "Try again (y/n)? -->";

// The shell scrolls rows 5 to 20 only, turns origin mode on, and writes ORIGIN at the region's
// row 3, column 7: the screen's row 6, column 6 (from 0).
const std::string kOriginModeShell = "printf '\\033[5;20r\\033[?6h\\033[3;7HORIGIN'; exit\r";
constexpr int kOriginRow = 6, kOriginCol = 6;

// Runs the origin-mode shell from the menu; `from` is where its output begins.
bool StartOriginModeShell(PtyScreen& term, std::size_t& from) {
  if (!term.WaitForText("--->")) return false;
  term.Type("d");
  if (!term.WaitForText("host-shell> ")) return false;
  from = term.RawOutput().size();
  term.Type(kOriginModeShell);
  return true;
}

// True once the shell has ended and cymbrel has asked the terminal where the cursor stands.
bool CursorAsked(PtyScreen& term, std::size_t from) {
  return term.WaitUntil(
      [&] { return term.RawOutput().find(kCursorQuery, from) != std::string::npos; });
}

// The answer a terminal gives to kCursorQuery, as the test's terminal stands now.
std::string CursorReport(const PtyScreen& term) {
  return "\x1b[" + std::to_string(term.CursorRow() + 1) + ";" +
         std::to_string(term.CursorCol() + 1) + "R";
}

TEST(CymbrelOriginMode, IsOffAfterTheShellWithTheQuestionWhereTheShellLeftTheCursor) {
  PtyScreen term(CymbrelWithShell());
  std::size_t from = 0;
  ASSERT_TRUE(StartOriginModeShell(term, from)) << term.Dump();
  ASSERT_TRUE(CursorBehind(term, kRepeatQuestion)) << term.Dump();
  EXPECT_EQ(term.Text(kOriginRow, kOriginCol, 6), "ORIGIN") << term.Dump();
  EXPECT_EQ(term.CursorRow(), kOriginRow) << term.Dump();
  EXPECT_EQ(term.CursorCol(), kOriginCol + 6 + static_cast<int>(kRepeatQuestion.size()))
      << term.Dump();

  // A later program that scrolls rows 3 to 10 only and moves to row 1, column 1 lands on the
  // screen's top-left cell, not on the region's.
  term.Type("yd");
  ASSERT_TRUE(WaitForCount(term, "host-shell> ", 2)) << term.Dump();
  term.Type("printf '\\033[3;10r\\033[1;1HHOME'; exit\r");
  ASSERT_TRUE(WaitForCount(term, kRepeatQuestion, 2)) << term.Dump();
  ASSERT_TRUE(term.Settle());
  EXPECT_EQ(term.Text(0, 0, 4), "HOME") << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
  EXPECT_FALSE(ModesAfter(term.RawOutput())["?6"]) << "origin mode left on after cymbrel";
}

// Keys typed while cymbrel waits for the answer are keys, in the order typed: an arrow key, whose
// sequence begins as the answer does, and xterm's Shift-F3 (ESC [ 1 ; 2 R), which has the answer's
// shape, among them. Each key answers one question: y the repeat question, x the menu (nothing),
// Up the repeat question and its scan code the menu, Shift-F3 the same, and n the last one.
TEST(CymbrelOriginMode, KeysTypedWhileTheTerminalIsAskedReachTheQuestionsInOrder) {
  PtyScreen term(CymbrelWithShell(false));
  std::size_t from = 0;
  // Everything before the question has been read into the screen: the cursor is where the shell
  // left it. The answer must come within cymbrel's time limit, so nothing is waited for here.
  ASSERT_TRUE(StartOriginModeShell(term, from)) << term.Dump();
  ASSERT_TRUE(CursorAsked(term, from)) << term.Dump();
  const std::string report = CursorReport(term);
  term.Type("yx\x1b[A");
  term.Type(report + "\x1b[1;2Rn");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
  EXPECT_EQ(Count(term.RawOutput(), kRepeatQuestion), 4u) << term.Dump();
  // The cursor went back where the answer, not the key of its shape, put it (the menus since
  // have scrolled that place away).
  const std::string back = "\x1b[?6l" + report.substr(0, report.size() - 1) + "H";
  EXPECT_NE(term.RawOutput().find(back, from), std::string::npos);
  EXPECT_FALSE(ModesAfter(term.RawOutput())["?6"]) << "origin mode left on after cymbrel";
}

// A terminal that never answers costs a moment: the question comes where the shell left the
// cursor, and origin mode stays as the shell left it, since turning it off would home the cursor.
TEST(CymbrelOriginMode, ATerminalThatNeverAnswersKeepsItAndTheProgramGoesOn) {
  PtyScreen term(CymbrelWithShell(false));
  std::size_t from = 0;
  ASSERT_TRUE(StartOriginModeShell(term, from)) << term.Dump();
  ASSERT_TRUE(CursorAsked(term, from)) << term.Dump();
  ASSERT_TRUE(CursorBehind(term, kRepeatQuestion)) << term.Dump();
  EXPECT_EQ(term.Text(kOriginRow, kOriginCol, 6 + static_cast<int>(kRepeatQuestion.size())),
            "ORIGIN" + std::string(kRepeatQuestion))
      << term.Dump();
  term.Type("n");
  EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
  EXPECT_EQ(term.RawOutput().find("\x1b[?6l", from), std::string::npos);
}

// The keys come from a file, or from another terminal: the terminal's answer would be left unread
// on it, for the user's shell to take as typed, so the terminal is asked nothing. The text goes to
// a file: the keys are still read at the terminal, which is asked as before.
TEST(CymbrelOriginMode, IsAskedOnlyWhenTheKeysComeFromTheTerminal) {
  TempDirectory dir;
  const std::string keys =
      dir.File("keys", "dprintf 'ORIGIN\\033[?6h'\nexit\n");  // then the keys run out: 6
  const std::string out = dir.Path("out.txt");
  {
    SCOPED_TRACE("keys from a file");
    PtyOptions options = CymbrelWithShell();
    options.argv = {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", CYMBREL_BIN, keys};
    PtyScreen term(options);
    EXPECT_EQ(term.WaitExit(), 6) << term.Dump();
    EXPECT_NE(term.RawOutput().find("ORIGIN"), std::string::npos) << term.Dump();
    EXPECT_EQ(term.RawOutput().find(kCursorQuery), std::string::npos);
  }
  {
    SCOPED_TRACE("keys from another terminal");
    const int other = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(grantpt(other), 0);
    ASSERT_EQ(unlockpt(other), 0);
    PtyOptions options = CymbrelWithShell();
    options.argv = {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", CYMBREL_BIN, ptsname(other)};
    PtyScreen term(options);
    const auto typeThere = [&](std::string_view typed) {
      EXPECT_EQ(write(other, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    };
    EXPECT_TRUE(term.WaitForText("--->")) << term.Dump();
    typeThere("d");
    EXPECT_TRUE(term.WaitForText("host-shell> ")) << term.Dump();
    typeThere("printf 'ORIGIN\\033[?6h'; exit\r");
    EXPECT_TRUE(term.WaitForText(kRepeatQuestion)) << term.Dump();
    typeThere("n");
    EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
    EXPECT_NE(term.RawOutput().find("ORIGIN"), std::string::npos) << term.Dump();
    EXPECT_EQ(term.RawOutput().find(kCursorQuery), std::string::npos);
    close(other);
  }
  {
    SCOPED_TRACE("text to a file");
    PtyOptions options = CymbrelWithShell();
    options.argv = {"/bin/sh", "-c", "exec \"$0\" > \"$1\"", CYMBREL_BIN, out};
    PtyScreen term(options);
    ASSERT_TRUE(term.WaitUntil(
        [&] { return testing_support::ReadWholeFile(out).find("--->") != std::string::npos; }));
    term.Type("d");
    // The shell, whose standard output is the file too, shows no prompt; cymbrel pushes the title
    // once it has given the terminal its modes for the shell.
    ASSERT_TRUE(
        term.WaitUntil([&] { return term.RawOutput().find("\x1b[22;0t") != std::string::npos; }));
    term.Type("printf '\\033[?6hORIGIN' >/dev/tty; exit\r");
    ASSERT_TRUE(term.WaitForText("ORIGIN")) << term.Dump();
    ASSERT_TRUE(CursorAsked(term, 0)) << term.Dump();
    term.Type("n");
    EXPECT_EQ(term.WaitExit(), 0) << term.Dump();
    EXPECT_FALSE(ModesAfter(term.RawOutput())["?6"]) << "origin mode left on after cymbrel";
  }
}

}  // namespace
