// A text full of terminal escape sequences and control bytes, converted with Esc at "out> " so
// that the program is written into the Input window: its bytes become characters in the PC's
// cells and never reach the user's terminal as commands.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/video/pc_screen.h"
#include "tests/support/conversion_run.h"
#include "tests/support/pty_screen.h"
#include "tests/support/temp_directory.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyScreen;
using testing_support::TempDirectory;
using namespace std::string_literals;

constexpr int kInputRow = 6;
constexpr int kInputCol = 4;

// Each line tries something a terminal would obey: clear the screen, set the title, a device
// control string, move the cursor, the alternate screen, a status query that makes the terminal
// type an answer, a full reset, the G1 character set, the 8-bit CSI and OSC, a NUL, a DEL, and a
// CR alone (a line end to the converter).
const std::vector<std::string> kHostileLines = {
    "clear\x1b[2J\x1b[Hhome"s,
    "title\x1b]0;PWNED\x07"
    "after"s,
    "dcs\x1bP1$qPWNDCS\x1b\\st"s,
    "move\x1b[10;10HMOVED"s,
    "alt\x1b[?1049hscreen\x1b[6nquery\x1b[5;31mblink\x1b"
    "creset"s,
    "shift\x0eSO\x0fSI"s,
    "c1\x9b"
    "2Jcsi\x9d"
    "0;C1TITLE\x07"
    "end"s,
    "nul\x00"
    "cut"s,
    "del\x7f"s,
    "cr alone\rnext"s,
};
// What nothing in the program's own output is: a command taken from the text would show them.
const std::vector<std::string> kPayloads = {"]0;PWNED", "P1$qPWNDCS", "[10;10HMOVED",
                                            "[?1049h",  "[6n",        "[5;31m",
                                            "creset",   "2Jcsi",      "0;C1TITLE"};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The same shape of text with nothing in it but letters.
std::string HarmlessText() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kHostileLines.size(); ++i)
    lines.push_back("line " + std::to_string(i));
  lines.push_back("next");
  return Lines(lines);
}

bool AllowedSgrParameter(int p) {
  return p == 0 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47) || (p >= 90 && p <= 97) ||
         (p >= 100 && p <= 107);
}

// Every escape the program itself sends: CSI with numbers, for the cursor, colours, the clear,
// autowrap and the cursor's visibility. Empty when the output holds nothing else, else the first
// offender and where it is.
std::string ForeignEscapes(std::string_view raw) {
  // The program's very last bytes are its own line end, which takes the shell's prompt below the
  // screen; a control byte anywhere else came from the text.
  if (raw.ends_with("\r\n")) raw.remove_suffix(2);
  for (std::size_t at = 0; at < raw.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(raw[at]);
    if (byte == 0x7F) return "a raw DEL at " + std::to_string(at);
    // A lone BEL is the PC's bell: no sequence is open for it to end (every ESC below is whole).
    if (byte < 0x20 && byte != 0x1B && byte != 0x07) {
      return "control byte " + std::to_string(byte) + " at " + std::to_string(at);
    }
    if (byte != 0x1B) continue;
    if (at + 1 >= raw.size() || raw[at + 1] != '[') {
      return "an escape that is no CSI at " + std::to_string(at);
    }
    std::size_t end = at + 2;
    while (end < raw.size() && (std::isdigit(static_cast<unsigned char>(raw[end])) ||
                                raw[end] == ';' || raw[end] == '?')) {
      ++end;
    }
    if (end >= raw.size()) return "an unfinished CSI at " + std::to_string(at);
    const std::string params(raw.substr(at + 2, end - at - 2));
    const char final = raw[end];
    bool known = std::string("HABCDGd").find(final) != std::string::npos &&
                 params.find('?') == std::string::npos;
    if (final == 'J') known = params == "2";
    if (final == 'h' || final == 'l') known = params == "?25" || params == "?7";
    if (final == 'm') {
      known = params.find('?') == std::string::npos;
      std::size_t from = 0;
      while (known && from <= params.size()) {
        const std::size_t semicolon = std::min(params.find(';', from), params.size());
        const std::string number = params.substr(from, semicolon - from);
        known = AllowedSgrParameter(number.empty() ? 0 : std::stoi(number));
        from = semicolon + 1;
      }
    }
    if (!known) return "CSI " + params + final + " at " + std::to_string(at);
    at = end;
  }
  return {};
}

// Whole UTF-8 throughout and no C1 control among the characters: a raw 9BH or 9DH would be a CSI
// or an OSC to a terminal that takes 8-bit controls.
std::string NotCleanUtf8(const std::string& raw) {
  for (std::size_t at = 0; at < raw.size();) {
    const unsigned char lead = static_cast<unsigned char>(raw[at]);
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || at + length > raw.size()) return "a stray byte at " + std::to_string(at);
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(raw[at + i]);
      if ((next & 0xC0) != 0x80) return "a broken character at " + std::to_string(at);
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp >= 0x80 && cp <= 0x9F) return "a C1 control at " + std::to_string(at);
    at += static_cast<std::size_t>(length);
  }
  return {};
}

// Every cell's character and colours, and the cursor.
std::string ScreenState(const PtyScreen& term) {
  std::string state = term.Dump();
  for (int row = 0; row < term.Rows(); ++row) {
    for (int col = 0; col < term.Cols(); ++col) {
      state += std::to_string(term.Foreground(row, col)) + "/" +
               std::to_string(term.Background(row, col)) + (term.Blink(row, col) ? "b" : "") +
               (term.Reverse(row, col) ? "r" : "") + " ";
    }
  }
  return state + (term.CursorVisible() ? "shown" : "hidden");
}

struct Session {
  std::string screen;  // at "Is there another file ? ", after the conversion
  std::string raw;
  int exitCode = -1;
};

// Converts in.txt to C with its program written into the Input window, then leaves.
Session ConvertOntoTheScreen(const std::string& text) {
  TempDirectory dir;
  dir.File("in.txt", text);
  PtyOptions options;
  options.argv = {ZANKIT_BIN};
  options.unsetEnv = {"COMSPEC", "ZANKIT_PRINTER"};
  options.cwd = dir.path();
  PtyScreen term(options);
  Session session;
  EXPECT_TRUE(term.WaitForRowText(10, 1, "-----ENTER CHOICE --->")) << term.Dump();
  term.Type("f");
  EXPECT_TRUE(term.WaitForRowText(kInputRow, kInputCol, "Enter name of file ---> ")) << term.Dump();
  term.Type("in.txt\r");
  EXPECT_TRUE(term.WaitForText("Delete file date")) << term.Dump();
  term.Type("cc");
  EXPECT_TRUE(term.WaitForRowText(kInputRow, kInputCol, "[C]->out> ")) << term.Dump();
  term.Type("\x1b");
  EXPECT_TRUE(term.WaitForRowText(kInputRow, kInputCol, "Is there another file ? ")) << term.Dump();
  EXPECT_TRUE(term.Settle()) << term.Dump();
  session.screen = ScreenState(term);
  term.Type("n");
  EXPECT_TRUE(term.WaitForRowText(1, 1, "try ZANDORA-KIT again? (y/n) -->")) << term.Dump();
  term.Type("n");
  session.exitCode = term.WaitExit();
  session.raw = term.RawOutput();
  return session;
}

TEST(ScreenTextSafety, EscapesInTheTextNeverReachTheTerminal) {
  const Session hostile = ConvertOntoTheScreen(Lines(kHostileLines));
  const Session harmless = ConvertOntoTheScreen(HarmlessText());
  EXPECT_EQ(hostile.exitCode, 0);
  EXPECT_EQ(ForeignEscapes(hostile.raw), "");
  EXPECT_EQ(NotCleanUtf8(hostile.raw), "");
  for (const std::string& payload : kPayloads) {
    for (std::size_t at = hostile.raw.find(payload); at != std::string::npos;
         at = hostile.raw.find(payload, at + 1)) {
      ASSERT_GT(at, 0u);
      EXPECT_NE(hostile.raw[at - 1], '\x1b') << payload;
    }
  }
  // Nothing cleared, moved, recoloured or switched: the screen is the harmless text's, cell for
  // cell, colours and cursor included.
  EXPECT_EQ(hostile.screen, harmless.screen);
}

// The Input window scrolls every line of the program away before the screen is next shown, so
// the cells are caught the moment the BELs of the text sound.
class RowAtEachBell : public platform::Presenter {
 public:
  explicit RowAtEachBell(const platform::PcScreen& screen) : screen_(screen) {}
  void Present(const platform::ScreenCells&, int, int) override {}
  void Beep() override {
    std::string row;
    for (int col = kInputCol; col < platform::kScreenCols - 1; ++col) {
      row.push_back(static_cast<char>(screen_.cell(kInputRow, col).ch));
    }
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  std::vector<std::string> rows;

 private:
  const platform::PcScreen& screen_;
};

TEST(ScreenTextSafety, EscapesInTheTextAreCharactersInTheCells) {
  testing_support::ConversionRun run(Lines(kHostileLines));
  RowAtEachBell bells(run.h.screen);
  run.h.screen.SetPresenter(&bells);
  EXPECT_EQ(run.Run("c\x1b"), 0);
  run.h.screen.SetPresenter(nullptr);
  // ESC, the C1 bytes and the rest stand in the cells as the characters they are, so the
  // terminal shows them as the PC's glyphs (1BH as an arrow, 9BH as a cent sign, ...).
  const std::vector<std::string> expected = {"printf(\"title\x1b]0;PWNED",
                                             "printf(\"c1\x9b"
                                             "2Jcsi\x9d"
                                             "0;C1TITLE"};
  EXPECT_EQ(bells.rows, expected);
}

}  // namespace
