#include "platform/video/terminal_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "platform/core/cp437.h"
#include "tests/support/terminal_emulator.h"

namespace platform {
namespace {

// What a user would see: the renderer's bytes played into a real terminal emulator.
using Emulator = testing_support::TerminalEmulator;

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The 16-colour palette index a terminal uses for a PC colour: the PC counts blue, green, red as
// bits 0-2; the palette counts red, green, blue.
int PaletteIndex(int pcColour) {
  constexpr int kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6,
                kWhite = 7;
  constexpr int kByPcColour[8] = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};
  return kByPcColour[pcColour & 7] + ((pcColour & 8) ? 8 : 0);
}

// The PC's text-mode colours as its video adapters show them, by PC colour number.
constexpr std::uint32_t kPcRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::string ColourMismatch(const VTermColor& color, int pcColour, ColourMode mode) {
  if (mode == ColourMode::kAnsi16) {
    const int index = PaletteIndex(pcColour);
    if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx == index) return "";
    return " not palette colour " + std::to_string(index);
  }
  const std::uint32_t rgb = kPcRgb[pcColour];
  if (VTERM_COLOR_IS_RGB(&color) && color.rgb.red == (rgb >> 16) &&
      color.rgb.green == ((rgb >> 8) & 0xFF) && color.rgb.blue == (rgb & 0xFF)) {
    return "";
  }
  return " not RGB " + std::to_string(rgb);
}

// Mismatches in the colours and styles of one emulator cell against a PC attribute, or "".
std::string AttributeMismatch(const VTermScreenCell& cell, Byte attr,
                              ColourMode mode = ColourMode::kAnsi16) {
  std::string problems;
  if (const std::string fg = ColourMismatch(cell.fg, attr & 0x0F, mode); !fg.empty()) {
    problems += " foreground" + fg;
  }
  if (const std::string bg = ColourMismatch(cell.bg, attr >> 4, mode); !bg.empty()) {
    problems += " background" + bg;
  }
  if (cell.attrs.bold || cell.attrs.underline || cell.attrs.italic || cell.attrs.blink ||
      cell.attrs.reverse || cell.attrs.strike) {
    problems += " styled";
  }
  return problems;
}

// Compares every cell the emulator shows with the screen wanted: glyph, width and colours.
::testing::AssertionResult Shows(const Emulator& emulator, const ScreenCells& wanted,
                                 ColourMode mode = ColourMode::kAnsi16) {
  std::string problems;
  int count = 0;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const VTermScreenCell cell = emulator.CellAt(row, col);
      const Cell want = wanted[row][col];
      std::string problem = AttributeMismatch(cell, want.attr, mode);
      const std::string glyph = Utf8(cell.chars[0] == 0 ? U' ' : cell.chars[0]);
      if (glyph != Cp437ToUtf8(want.ch) || cell.chars[1] != 0) {
        problem += " shows '" + glyph + "' not '" + std::string(Cp437ToUtf8(want.ch)) + "'";
      }
      if (cell.width != 1) problem += " is " + std::to_string(cell.width) + " wide";
      if (!problem.empty() && ++count <= 5) {
        problems += "\n  (" + std::to_string(row) + "," + std::to_string(col) + ")" + problem;
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " cells differ:" << problems;
}

::testing::AssertionResult CursorShownAt(const Emulator& emulator, int row, int col) {
  const VTermPos pos = emulator.Cursor();
  if (!emulator.CursorVisible()) return ::testing::AssertionFailure() << "cursor hidden";
  if (pos.row != row || pos.col != col) {
    return ::testing::AssertionFailure() << "cursor at (" << pos.row << "," << pos.col << ")";
  }
  return ::testing::AssertionSuccess();
}

// Takes the text out of the renderer's bytes, failing unless every byte below 20H is an ESC that
// starts a complete CSI sequence and no DEL appears: a raw control byte would drive the terminal.
::testing::AssertionResult SplitText(std::string_view out, std::string* text,
                                     int* sgrCount = nullptr) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') {
        return ::testing::AssertionFailure() << "ESC without [ at byte " << i;
      }
      std::size_t j = i + 2;
      while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x3F) ++j;
      if (j >= out.size() || out[j] < 0x40 || out[j] > 0x7E) {
        return ::testing::AssertionFailure() << "unfinished CSI at byte " << i;
      }
      if (sgrCount != nullptr && out[j] == 'm') ++*sgrCount;
      i = j;
    } else if (b < 0x20 || b == 0x7F) {
      return ::testing::AssertionFailure() << "raw control byte " << int{b} << " at byte " << i;
    } else {
      *text += out[i];
    }
  }
  return ::testing::AssertionSuccess();
}

ScreenCells Blank() {
  return ScreenCells{};
}

// Every byte of the character set in a spread of attributes, so no two neighbours look alike.
ScreenCells Varied() {
  ScreenCells s;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const int i = row * kScreenCols + col;
      s[row][col] = Cell{static_cast<Byte>(i), static_cast<Byte>(i * 37 + row)};
    }
  }
  return s;
}

// A terminal left in a mess by someone else: every cell written, odd styles, cursor elsewhere.
void Scribble(Emulator& emulator) {
  emulator.Feed("\x1b[?7h\x1b[1;4;5;7;38;5;200;48;5;100m\x1b[H");
  for (int i = 0; i < kScreenRows * kScreenCols - 1; ++i) emulator.Feed("#");
  emulator.Feed("\x1b[?25l\x1b[7;9H");
}

struct Frame {
  ScreenCells cells;
  int row = 0;
  int col = 0;
};

// Renders into the emulator and checks that the user sees exactly the frame.
void RenderAndCheck(TerminalRenderer& renderer, Emulator& emulator, const Frame& frame,
                    ColourMode mode = ColourMode::kAnsi16) {
  const std::string out = renderer.Render(frame.cells, frame.row, frame.col);
  std::string text;
  ASSERT_TRUE(SplitText(out, &text));
  emulator.Feed(out);
  EXPECT_TRUE(Shows(emulator, frame.cells, mode));
  EXPECT_TRUE(CursorShownAt(emulator, frame.row, frame.col));
}

void RandomChangesLeaveTheWantedScreen(ColourMode mode) {
  std::mt19937 random(20240601);
  auto uniform = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // Few attributes, so that colours often stay the same from one cell to the next.
  const Byte attrs[] = {0x07, 0x70, 0x1F, 0x4E, 0x8B};
  Emulator emulator;
  TerminalRenderer renderer(mode);
  Frame frame;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    for (int runs = uniform(0, 6); runs > 0; --runs) {
      const int row = uniform(0, kScreenRows - 1);
      const int col = uniform(0, kScreenCols - 1);
      const int length = uniform(1, 12);
      for (int c = col; c < col + length && c < kScreenCols; ++c) {
        frame.cells[row][c] = Cell{static_cast<Byte>(uniform(0, 255)), attrs[uniform(0, 4)]};
      }
    }
    if (uniform(0, 2) == 0) {
      frame.row = uniform(0, kScreenRows - 1);
      frame.col = uniform(0, kScreenCols - 1);
    }
    RenderAndCheck(renderer, emulator, frame, mode);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(SgrForAttributeTest, ShowsPcColoursAsAnsiParameters) {
  const struct {
    Byte attr;
    const char* sgr;
  } cases[] = {
      {0x07, "0;37;40"},   // light grey on black
      {0x1F, "0;97;44"},   // bright white on blue
      {0x4E, "0;93;41"},   // yellow on red
      {0x70, "0;30;47"},   // black on light grey
      {0x35, "0;35;46"},   // magenta on cyan
      {0x62, "0;32;43"},   // green on brown
      {0x0C, "0;91;40"},   // bright red
      {0xF9, "0;94;107"},  // bright blue on a bright white background
      {0x80, "0;30;100"},  // bit 7 brightens the background
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SgrForAttribute(c.attr), c.sgr) << "attribute " << int{c.attr};
  }
}

TEST(SgrForAttributeTest, EveryAttributeShowsItsColoursWhateverTheTerminalHadBefore) {
  Emulator emulator;
  for (int attr = 0; attr < 256; ++attr) {
    // Bold, italic, underline, blink, reverse, strike and 256-colour settings, all to be undone.
    emulator.Feed("\x1b[1;3;4;5;7;9;38;5;123;48;5;45m");
    emulator.Feed("\x1b[" + SgrForAttribute(static_cast<Byte>(attr)) + "mX");
  }
  for (int attr = 0; attr < 256; ++attr) {
    EXPECT_EQ(AttributeMismatch(emulator.CellAt(attr / kScreenCols, attr % kScreenCols),
                                static_cast<Byte>(attr)),
              "")
        << "attribute " << attr;
  }
}

TEST(SgrForAttributeTest, ShowsThePcsOwnColoursInTrueColour) {
  const struct {
    Byte attr;
    const char* sgr;
  } cases[] = {
      {0x07, "0;38;2;170;170;170;48;2;0;0;0"},      // light grey on black
      {0x06, "0;38;2;170;85;0;48;2;0;0;0"},         // brown, not olive
      {0x6E, "0;38;2;255;255;85;48;2;170;85;0"},    // yellow on brown
      {0x1F, "0;38;2;255;255;255;48;2;0;0;170"},    // bright white on blue
      {0x80, "0;38;2;0;0;0;48;2;85;85;85"},         // bit 7: a dark grey background
      {0xF9, "0;38;2;85;85;255;48;2;255;255;255"},  // light blue on bright white
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SgrForAttribute(c.attr, ColourMode::kTrueColour), c.sgr)
        << "attribute " << int{c.attr};
  }
}

TEST(SgrForAttributeTest, EveryAttributeShowsItsRgbColoursWhateverTheTerminalHadBefore) {
  Emulator emulator;
  for (int attr = 0; attr < 256; ++attr) {
    emulator.Feed("\x1b[1;3;4;5;7;9;38;5;123;48;5;45m");
    emulator.Feed("\x1b[" + SgrForAttribute(static_cast<Byte>(attr), ColourMode::kTrueColour) +
                  "mX");
  }
  for (int attr = 0; attr < 256; ++attr) {
    EXPECT_EQ(AttributeMismatch(emulator.CellAt(attr / kScreenCols, attr % kScreenCols),
                                static_cast<Byte>(attr), ColourMode::kTrueColour),
              "")
        << "attribute " << attr;
  }
}

TEST(ColourModeTest, OnlyCOLORTERMTruecolorOr24bitGivesTrueColour) {
  const struct {
    const char* colorterm;
    ColourMode mode;
  } cases[] = {
      {nullptr, ColourMode::kAnsi16},         {"", ColourMode::kAnsi16},
      {"truecolor", ColourMode::kTrueColour}, {"24bit", ColourMode::kTrueColour},
      {"TRUECOLOR", ColourMode::kAnsi16},     {"256", ColourMode::kAnsi16},
      {"yes", ColourMode::kAnsi16},           {"truecolour", ColourMode::kAnsi16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourModeFor(c.colorterm), c.mode) << (c.colorterm ? c.colorterm : "unset");
  }
}

TEST(TerminalRendererTest, TrueColourFirstRenderAndColourChangesShowThePcsColours) {
  Emulator emulator;
  Scribble(emulator);
  TerminalRenderer renderer(ColourMode::kTrueColour);
  Frame frame{Varied(), 12, 40};
  RenderAndCheck(renderer, emulator, frame, ColourMode::kTrueColour);
  // Only the background changes: the foreground is not sent again.
  for (auto& row : frame.cells) {
    for (auto& cell : row) cell = Cell{'b', 0x06};
  }
  emulator.Feed(renderer.Render(frame.cells, 0, 0));
  frame.cells[5][10] = Cell{'b', 0x16};
  const std::string out = renderer.Render(frame.cells, 0, 0);
  EXPECT_NE(out.find("\x1b[48;2;0;0;170m"), std::string::npos) << out;
  EXPECT_EQ(out.find("38;2"), std::string::npos) << out;
  emulator.Feed(out);
  EXPECT_TRUE(Shows(emulator, frame.cells, ColourMode::kTrueColour));
}

TEST(TerminalRendererTest, FirstRenderPaintsEveryCellOverWhateverTheTerminalShowed) {
  for (const ScreenCells& cells : {Blank(), Varied()}) {
    Emulator emulator;
    Scribble(emulator);
    TerminalRenderer renderer;
    const std::string out = renderer.Render(cells, 12, 34);
    // Before the first cell: a hidden cursor does not flit across the screen, and without
    // autowrap a terminal that wraps eagerly does not scroll after the bottom-right cell.
    const std::string setup = out.substr(0, out.find("\x1b[H"));
    EXPECT_NE(setup.find("\x1b[?25l"), std::string::npos);
    EXPECT_NE(setup.find("\x1b[?7l"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "clearing is the caller's choice";
    emulator.Feed(out);
    // A scroll after the bottom-right cell would show as row 0 holding row 1's cells.
    EXPECT_TRUE(Shows(emulator, cells));
    EXPECT_TRUE(CursorShownAt(emulator, 12, 34));
  }
}

TEST(TerminalRendererTest, SuccessiveRendersBringTheTerminalToEachScreen) {
  using Change = std::function<void(Frame&)>;
  const struct {
    const char* what;
    Change change;
  } steps[] = {
      {"a start", [](Frame& f) { f.cells = Varied(); }},
      {"one cell in the middle", [](Frame& f) { f.cells[12][40].ch = 'Q'; }},
      {"only the attribute of a cell", [](Frame& f) { f.cells[3][3].attr ^= 0x88; }},
      {"only the character of a cell", [](Frame& f) { f.cells[4][70].ch ^= 0x55; }},
      {"the bottom-right cell",
       [](Frame& f) {
         f.cells[24][79] = Cell{0xDB, 0x4E};
       }},
      {"the last column and the first of the next row",
       [](Frame& f) {
         f.cells[5][79] = Cell{'>', 0x1F};
         f.cells[6][0] = Cell{'<', 0x1F};
       }},
      {"the last column, the cursor left a few cells before it",
       [](Frame& f) {
         f.cells[7][79].ch = '!';
         f.row = 7;
         f.col = 75;
       }},
      {"the cursor moves",
       [](Frame& f) {
         f.row = 10;
         f.col = 20;
       }},
      {"cells at the cursor and just after it",
       [](Frame& f) {
         f.cells[10][20] = f.cells[10][21] = Cell{'*', 0x2A};
       }},
      {"a row of one colour",
       [](Frame& f) {
         for (auto& cell : f.cells[15]) cell = Cell{'-', 0x07};
       }},
      {"changes with short gaps in the current colour",
       [](Frame& f) {
         for (int col : {10, 12, 15, 19, 24, 40}) f.cells[15][col].ch = '+';
       }},
      {"changes with a gap in other colours",
       [](Frame& f) {
         f.cells[15][50].attr = 0x1E;
         f.cells[16][0] = f.cells[16][3] = Cell{'=', 0x07};
         f.cells[16][1].attr = 0x70;
         f.cells[16][2].attr = 0x07;
       }},
      {"box drawing characters in a new colour",
       [](Frame& f) {
         for (int col = 0; col < 30; ++col) f.cells[0][col] = Cell{0xCD, 0x3B};
       }},
      {"the cursor moves to the last cell",
       [](Frame& f) {
         f.row = 24;
         f.col = 79;
       }},
      {"control bytes in many cells",
       [](Frame& f) {
         for (int i = 0; i < 33; ++i)
           f.cells[20][i] = Cell{static_cast<Byte>(i == 32 ? 0x7F : i), 0x47};
       }},
      {"back to blank",
       [](Frame& f) {
         f.cells = Blank();
         f.row = f.col = 0;
       }},
  };
  Emulator emulator;
  Scribble(emulator);
  TerminalRenderer renderer;
  Frame frame;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(frame);
    RenderAndCheck(renderer, emulator, frame);
  }
}

// Long runs of random changes find the cursor and colour states that a table of cases misses.
TEST(TerminalRendererTest, RandomChangesAlwaysLeaveTheWantedScreen) {
  for (const ColourMode mode : {ColourMode::kAnsi16, ColourMode::kTrueColour}) {
    SCOPED_TRACE(mode == ColourMode::kAnsi16 ? "16 colours" : "true colour");
    RandomChangesLeaveTheWantedScreen(mode);
    if (HasFailure()) return;
  }
}

TEST(TerminalRendererTest, UnchangedScreenAndCursorSendNothing) {
  TerminalRenderer renderer;
  const ScreenCells cells = Varied();
  renderer.Render(cells, 3, 4);
  EXPECT_EQ(renderer.Render(cells, 3, 4), "");
  ScreenCells changed = cells;
  changed[9][9].ch = 'x';
  EXPECT_NE(renderer.Render(changed, 3, 4), "");
  EXPECT_EQ(renderer.Render(changed, 3, 4), "");
}

TEST(TerminalRendererTest, SmallChangesSendFewBytes) {
  const struct {
    const char* what;
    int row, col;
    Cell cell;
    int fromRow, fromCol;  // the cursor before
    int toRow, toCol;      // and after
    std::string text;      // the only glyphs written
    std::size_t atMost;
  } cases[] = {
      {"the cursor moves", 0, 0, Cell{}, 0, 0, 17, 42, "", 14},
      {"one letter", 12, 40, Cell{'A', 0x07}, 0, 0, 0, 0, "A", 20},
      {"one letter far along the cursor's row", 0, 60, Cell{'A', 0x07}, 0, 0, 0, 0, "A", 20},
      {"one box drawing glyph", 24, 79, Cell{0xC9, 0x07}, 0, 0, 0, 0, "╔", 22},
      {"one letter in new colours", 12, 40, Cell{'A', 0x9E}, 0, 0, 0, 0, "A", 32},
      // The two blanks between cost less written again than skipped.
      {"one letter just past the cursor", 5, 12, Cell{'A', 0x07}, 5, 10, 5, 10, "  A", 13},
      {"one letter typed at the cursor", 5, 11, Cell{'A', 0x07}, 5, 11, 5, 12, "A", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalRenderer renderer;
    ScreenCells cells = Blank();
    Emulator emulator;
    emulator.Feed(renderer.Render(cells, c.fromRow, c.fromCol));
    cells[c.row][c.col] = c.cell;
    const std::string out = renderer.Render(cells, c.toRow, c.toCol);
    std::string text;
    ASSERT_TRUE(SplitText(out, &text));
    EXPECT_EQ(text, c.text);
    EXPECT_LE(out.size(), c.atMost);
    emulator.Feed(out);
    EXPECT_TRUE(Shows(emulator, cells));
    EXPECT_TRUE(CursorShownAt(emulator, c.toRow, c.toCol));
  }
}

TEST(TerminalRendererTest, ColoursAreSetOnlyWhenTheyChange) {
  TerminalRenderer renderer;
  ScreenCells cells = Blank();
  std::string text;
  int sgrCount = 0;
  const std::string full = renderer.Render(cells, 0, 0);
  ASSERT_TRUE(SplitText(full, &text, &sgrCount));
  EXPECT_EQ(sgrCount, 1);
  EXPECT_EQ(text, std::string(kScreenRows * kScreenCols, ' '));
  // Glyphs, one SGR and a short move to each row start; nothing that grows with the columns.
  EXPECT_LE(full.size(), kScreenRows * kScreenCols + 24 * 5 + 40);

  // Two rows in one new colour, then the old colour again on a third.
  for (int row : {2, 3}) {
    for (auto& cell : cells[row]) cell = Cell{'x', 0x1E};
  }
  cells[4][0] = Cell{'y', 0x07};
  sgrCount = 0;
  ASSERT_TRUE(SplitText(renderer.Render(cells, 0, 0), &text, &sgrCount));
  EXPECT_EQ(sgrCount, 2);
}

TEST(TerminalRendererTest, ControlBytesInCellsNeverReachTheTerminalRaw) {
  ScreenCells controls;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const int i = (row * kScreenCols + col) % 33;
      controls[row][col] = Cell{static_cast<Byte>(i == 32 ? 0x7F : i), 0x07};
    }
  }
  ScreenCells shifted = controls;
  for (auto& row : shifted) {
    for (int col = 0; col < kScreenCols; col += 3) row[col].ch = (row[col].ch + 1) % 32;
  }
  TerminalRenderer renderer;
  Emulator emulator;
  for (const ScreenCells* cells : {&controls, &shifted, &controls}) {
    const std::string out = renderer.Render(*cells, 1, 1);
    std::string text;
    EXPECT_TRUE(SplitText(out, &text));
    emulator.Feed(out);
    EXPECT_TRUE(Shows(emulator, *cells));
  }
}

TEST(TerminalRendererTest, InvalidateRepaintsEverythingAfterSomeoneElseWrote) {
  TerminalRenderer renderer;
  Emulator emulator;
  const ScreenCells cells = Varied();
  const std::string first = renderer.Render(cells, 8, 8);
  emulator.Feed(first);
  Scribble(emulator);
  renderer.Invalidate();
  const std::string again = renderer.Render(cells, 8, 8);
  EXPECT_EQ(again, first);
  emulator.Feed(again);
  EXPECT_TRUE(Shows(emulator, cells));
  EXPECT_TRUE(CursorShownAt(emulator, 8, 8));
}

TEST(TerminalRendererTest, CursorOutsideTheScreenIsHidden) {
  const struct { int row, col; } outside[] = {{25, 0}, {-1, 0}, {0, 80}, {0, -1}};
  for (const auto& c : outside) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    TerminalRenderer renderer;
    Emulator emulator;
    const ScreenCells cells = Varied();
    emulator.Feed(renderer.Render(cells, 4, 4));
    emulator.Feed(renderer.Render(cells, c.row, c.col));
    EXPECT_FALSE(emulator.CursorVisible());
    EXPECT_TRUE(Shows(emulator, cells));
    EXPECT_EQ(renderer.Render(cells, c.row, c.col), "");
    emulator.Feed(renderer.Render(cells, 24, 79));
    EXPECT_TRUE(CursorShownAt(emulator, 24, 79));
  }
}

}  // namespace
}  // namespace platform
