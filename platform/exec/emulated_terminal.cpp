#include "platform/exec/emulated_terminal.h"

#include <vterm.h>

#include <algorithm>
#include <climits>
#include <new>
#include <string>

#include "platform/core/cp437.h"

namespace platform {
namespace {

// Terminal colours 0-7 are black, red, green, yellow, blue, magenta, cyan, white; the PC counts
// black, blue, green, cyan, red, magenta, brown, light grey. The bright halves follow the same
// order in both.
constexpr std::array<Byte, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<Byte, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int red, green, blue;
};
// The 16 colours of a PC colour adapter, in PC order.
constexpr std::array<Rgb, 16> kPcPalette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

constexpr Byte kPcLightGrey = 7;
constexpr Byte kPcBlack = 0;
constexpr Byte kBrightBit = 0x08;
constexpr Byte kBlinkBit = 0x80;

// Characters code page 437 lacks that a child commonly writes (typographic quotes and dashes
// from UTF-8 locales, rounded box corners), shown as the nearest glyph it has.
struct Lookalike {
  char32_t codePoint;
  Byte pc;
};
constexpr Lookalike kLookalikes[] = {
    {0x00A0, ' '},  {0x2010, '-'},  {0x2011, '-'},  {0x2012, '-'},  {0x2013, '-'},
    {0x2014, '-'},  {0x2015, '-'},  {0x2018, '\''}, {0x2019, '\''}, {0x201A, '\''},
    {0x201C, '"'},  {0x201D, '"'},  {0x201E, '"'},  {0x2032, '\''}, {0x2033, '"'},
    {0x256D, 0xDA}, {0x256E, 0xBF}, {0x256F, 0xD9}, {0x2570, 0xC0},
};
// What a character without any glyph of its own shows as.
constexpr Byte kStandIn = '?';
// libvterm marks the right half of a double-width character this way.
constexpr std::uint32_t kRightHalf = UINT32_MAX;

Byte NearestPcColor(Rgb c) {
  int best = 0;
  long bestDistance = LONG_MAX;
  for (int i = 0; i < 16; ++i) {
    const long dr = c.red - kPcPalette[i].red;
    const long dg = c.green - kPcPalette[i].green;
    const long db = c.blue - kPcPalette[i].blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<Byte>(best);
}

Byte PcColorOf(const VTermScreen* screen, VTermColor color, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color)) return kPcLightGrey;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color)) return kPcBlack;
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16) {
    return kAnsiToPc[color.indexed.idx & 7] | (color.indexed.idx & kBrightBit);
  }
  vterm_screen_convert_color_to_rgb(screen, &color);
  return NearestPcColor({color.rgb.red, color.rgb.green, color.rgb.blue});
}

Byte PcAttributeOf(const VTermScreen* screen, const VTermScreenCell& cell) {
  Byte fg = PcColorOf(screen, cell.fg, true);
  Byte bg = PcColorOf(screen, cell.bg, false);
  if (cell.attrs.bold) fg |= kBrightBit;  // bold shows bright on the PC
  if (cell.attrs.reverse) std::swap(fg, bg);
  const bool bit7 = (bg & kBrightBit) != 0 || cell.attrs.blink;
  return static_cast<Byte>((fg & 0x0F) | ((bg & 0x07) << 4) | (bit7 ? kBlinkBit : 0));
}

Byte PcCharOf(const VTermScreenCell& cell) {
  const std::uint32_t cp = cell.chars[0];
  if (cp == 0 || cp == kRightHalf) return ' ';
  if (cell.width == 1) {
    if (const auto pc = UnicodeToCp437(cp)) return *pc;
  }
  for (const Lookalike& l : kLookalikes) {
    if (l.codePoint == cp) return l.pc;
  }
  return kStandIn;
}

// The SGR parameters that give exactly the colours PcAttributeOf turns back into `attr`:
// indexed colours 0-15, bit 7 as the bright half of the background.
std::string SgrFor(Byte attr) {
  const int fg = kPcToAnsi[attr & 0x07] | (attr & kBrightBit);
  const int bg = kPcToAnsi[(attr >> 4) & 0x07] | ((attr & kBlinkBit) != 0 ? 8 : 0);
  return "\x1b[0;38;5;" + std::to_string(fg) + ";48;5;" + std::to_string(bg) + "m";
}

std::string CursorTo(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// The bytes that paint the screen as it stands, cell by cell; each row starts with its own
// cursor move, so no glyph can shift the rows after it.
std::string PaintingOf(const ScreenCells& cells) {
  std::string bytes;
  bytes.reserve(kScreenRows * kScreenCols * 4);
  int lastAttr = -1;
  for (int row = 0; row < kScreenRows; ++row) {
    bytes += CursorTo(row, 0);
    for (const Cell& cell : cells[row]) {
      if (cell.attr != lastAttr) {
        bytes += SgrFor(cell.attr);
        lastAttr = cell.attr;
      }
      bytes += Cp437ToUtf8(cell.ch);
    }
  }
  return bytes;
}

}  // namespace

// What libvterm reports back while it interprets the child's output.
struct TerminalCallbacks {
  static int OnDamage(VTermRect rect, void* self) {
    auto& changed = static_cast<EmulatedTerminal*>(self)->changed_;
    for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, kScreenRows); ++row) {
      for (int col = std::max(rect.start_col, 0); col < std::min(rect.end_col, kScreenCols);
           ++col) {
        changed[row].set(col);
      }
    }
    return 1;
  }

  static int OnBell(void* self) {
    ++static_cast<EmulatedTerminal*>(self)->bells_;
    return 1;
  }

  static int OnTermProp(VTermProp prop, VTermValue* value, void* self) {
    if (prop == VTERM_PROP_ALTSCREEN) {
      static_cast<EmulatedTerminal*>(self)->alternateScreen_ = value->boolean != 0;
    }
    return 1;
  }

  static void OnOutput(const char* bytes, std::size_t length, void* self) {
    auto* terminal = static_cast<EmulatedTerminal*>(self);
    if (terminal->replySink_) terminal->replySink_(std::string_view(bytes, length));
  }
};

void EmulatedTerminal::VTermFree::operator()(VTerm* vt) const {
  vterm_free(vt);
}

EmulatedTerminal::EmulatedTerminal(const ScreenCells& cells, int cursorRow, int cursorCol)
    : vt_(vterm_new(kScreenRows, kScreenCols)) {
  if (!vt_) throw std::bad_alloc();
  vterm_set_utf8(vt_.get(), 1);
  screen_ = vterm_obtain_screen(vt_.get());
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  const std::string painting = PaintingOf(cells) + "\x1b[0m" +
                               CursorTo(std::clamp(cursorRow, 0, kScreenRows - 1),
                                        std::clamp(cursorCol, 0, kScreenCols - 1));
  vterm_input_write(vt_.get(), painting.data(), painting.size());

  // From here on, what changes is the child's doing and goes back to the PC screen.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.damage = &TerminalCallbacks::OnDamage;
    c.bell = &TerminalCallbacks::OnBell;
    c.settermprop = &TerminalCallbacks::OnTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_output_set_callback(vt_.get(), &TerminalCallbacks::OnOutput, this);
}

EmulatedTerminal::~EmulatedTerminal() = default;

void EmulatedTerminal::Feed(std::string_view bytes) {
  vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

void EmulatedTerminal::ChildEnded() {
  // 1049 restores the cursor saved when it was set, which is what the common way in (1049) saved.
  constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
  if (alternateScreen_) Feed(kLeaveAlternateScreen);
}

Cell EmulatedTerminal::CellAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return Cell{PcCharOf(cell), PcAttributeOf(screen_, cell)};
}

int EmulatedTerminal::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.row;
}

int EmulatedTerminal::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.col;
}

void EmulatedTerminal::CopyChangesTo(ScreenDisplay& screen) {
  vterm_screen_flush_damage(screen_);
  for (int row = 0; row < kScreenRows; ++row) {
    if (changed_[row].none()) continue;
    for (int col = 0; col < kScreenCols; ++col) {
      if (changed_[row].test(col)) screen.SetCell(row, col, CellAt(row, col));
    }
    changed_[row].reset();
  }
  screen.SetCursor(cursorRow(), cursorCol());
  for (; bells_ > 0; --bells_) screen.WriteChar(0x07);
}

}  // namespace platform
