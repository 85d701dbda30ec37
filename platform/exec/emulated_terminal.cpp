#include "platform/exec/emulated_terminal.h"

#include <vterm.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/core/cp437.h"
#include "platform/video/ansi.h"

namespace platform {
namespace {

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

Byte NearestPcColor(int red, int green, int blue) {
  int best = 0;
  long bestDistance = LONG_MAX;
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t rgb = PcColourRgb(i);
    const long dr = red - static_cast<long>(rgb >> 16);
    const long dg = green - static_cast<long>((rgb >> 8) & 0xFF);
    const long db = blue - static_cast<long>(rgb & 0xFF);
    const long distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<Byte>(best);
}

Byte PcColorOf(const VTermState* state, VTermColor color, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color)) return kPcLightGrey;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color)) return kPcBlack;
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16) {
    return PcColourOfAnsi(color.indexed.idx) | (color.indexed.idx & kBrightBit);
  }
  vterm_state_convert_color_to_rgb(state, &color);
  return NearestPcColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

Byte PcCharOf(const std::uint32_t* chars, int width) {
  const std::uint32_t cp = chars[0];
  if (cp >= ' ' && cp < 0x7F) return static_cast<Byte>(cp);  // the same in code page 437
  if (cp == 0) return ' ';
  if (width == 1) {
    if (const auto pc = UnicodeToCp437(cp)) return *pc;
  }
  for (const Lookalike& l : kLookalikes) {
    if (l.codePoint == cp) return l.pc;
  }
  return kStandIn;
}

// What a cell shows while the whole screen is in reverse video: its colours swapped, a bright
// background becoming a bright foreground and the other way round.
Byte Reversed(Byte attr) {
  const Byte fg = attr & 0x0F;
  const Byte bg =
      static_cast<Byte>(((attr >> 4) & 0x07) | ((attr & kBlinkBit) != 0 ? kBrightBit : 0));
  return static_cast<Byte>(bg | ((fg & 0x07) << 4) | ((fg & kBrightBit) != 0 ? kBlinkBit : 0));
}

// The columns from left up to, not including, right.
std::bitset<kScreenCols> ColumnsBetween(int left, int right) {
  return (std::bitset<kScreenCols>().set() >> (kScreenCols - (right - left))) << left;
}

// A cell of the screen the child is given shows as it would after a round trip through the
// terminal's text: the two blank glyphs (NUL and the no-break space) come back as spaces.
Cell AsShownToTheChild(Cell cell) {
  if (cell.ch == 0x00 || cell.ch == 0xFF) cell.ch = ' ';
  return cell;
}

}  // namespace

// What libvterm's state layer reports while it interprets the child's output.
struct TerminalCallbacks {
  static EmulatedTerminal& Of(void* self) { return *static_cast<EmulatedTerminal*>(self); }

  static int OnPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* self) {
    Of(self).PutGlyph(info->chars, info->width, info->protected_cell != 0, pos.row, pos.col);
    return 1;
  }

  static int OnMoveCursor(VTermPos, VTermPos, int, void*) { return 1; }

  static int OnScrollRect(VTermRect rect, int downward, int rightward, void* self) {
    return Of(self).ScrollRows(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward,
                               rightward)
               ? 1
               : 0;
  }

  static int OnMoveRect(VTermRect dest, VTermRect src, void* self) {
    Of(self).MoveCells(dest.start_row, dest.start_col, src.start_row, src.start_col,
                       dest.end_row - dest.start_row, dest.end_col - dest.start_col);
    return 1;
  }

  static int OnErase(VTermRect rect, int selective, void* self) {
    Of(self).Erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col, selective != 0);
    return 1;
  }

  static int OnInitPen(void* self) {
    EmulatedTerminal& terminal = Of(self);
    terminal.pen_ = EmulatedTerminal::Pen{};
    terminal.penAttr_ = kNormalAttribute;
    return 1;
  }

  static int OnSetPenAttr(VTermAttr attr, VTermValue* value, void* self) {
    EmulatedTerminal& terminal = Of(self);
    EmulatedTerminal::Pen& pen = terminal.pen_;
    switch (attr) {
      case VTERM_ATTR_BOLD:
        pen.bold = value->boolean != 0;
        break;
      case VTERM_ATTR_BLINK:
        pen.blink = value->boolean != 0;
        break;
      case VTERM_ATTR_REVERSE:
        pen.reverse = value->boolean != 0;
        break;
      case VTERM_ATTR_FOREGROUND:
        pen.fg = PcColorOf(terminal.state_, value->color, true);
        break;
      case VTERM_ATTR_BACKGROUND:
        pen.bg = PcColorOf(terminal.state_, value->color, false);
        break;
      default:
        return 1;  // the PC shows no underline, italics or other fonts
    }
    Byte fg = pen.bold ? static_cast<Byte>(pen.fg | kBrightBit) : pen.fg;  // bold shows bright
    Byte bg = pen.bg;
    if (pen.reverse) std::swap(fg, bg);
    const bool bit7 = (bg & kBrightBit) != 0 || pen.blink;
    terminal.penAttr_ =
        static_cast<Byte>((fg & 0x0F) | ((bg & 0x07) << 4) | (bit7 ? kBlinkBit : 0));
    return 1;
  }

  static int OnTermProp(VTermProp prop, VTermValue* value, void* self) {
    EmulatedTerminal& terminal = Of(self);
    if (prop == VTERM_PROP_ALTSCREEN) terminal.SwitchScreen(value->boolean != 0);
    if (prop == VTERM_PROP_REVERSE && terminal.reverseScreen_ != (value->boolean != 0)) {
      terminal.reverseScreen_ = value->boolean != 0;
      terminal.MarkRows(0, terminal.rows_);
    }
    return 1;
  }

  static int OnBell(void* self) {
    ++Of(self).bells_;
    return 1;
  }

  // The child's terminal keeps its size.
  static int OnResize(int, int, VTermPos*, void*) { return 1; }

  static int OnSetLineInfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }

  static void OnOutput(const char* bytes, std::size_t length, void* self) {
    EmulatedTerminal& terminal = Of(self);
    if (terminal.replySink_) terminal.replySink_(std::string_view(bytes, length));
  }
};

void EmulatedTerminal::VTermFree::operator()(VTerm* vt) const {
  vterm_free(vt);
}

EmulatedTerminal::EmulatedTerminal(const ScreenCells& cells, int cursorRow, int cursorCol,
                                   Rect area)
    : area_(ClipToScreen(area)),
      rows_(std::max(area_.bottom - area_.top + 1, 1)),
      cols_(std::max(area_.right - area_.left + 1, 1)),
      vt_(vterm_new(rows_, cols_)) {
  if (!vt_) throw std::bad_alloc();
  for (Cells* screen : {&primary_, &alternate_}) {
    for (int row = 0; row < kScreenRows; ++row) screen->order[row] = static_cast<std::uint8_t>(row);
  }
  vterm_set_utf8(vt_.get(), 1);
  state_ = vterm_obtain_state(vt_.get());
  static const VTermStateCallbacks callbacks = [] {
    VTermStateCallbacks c{};
    c.putglyph = &TerminalCallbacks::OnPutGlyph;
    c.movecursor = &TerminalCallbacks::OnMoveCursor;
    c.scrollrect = &TerminalCallbacks::OnScrollRect;
    c.moverect = &TerminalCallbacks::OnMoveRect;
    c.erase = &TerminalCallbacks::OnErase;
    c.initpen = &TerminalCallbacks::OnInitPen;
    c.setpenattr = &TerminalCallbacks::OnSetPenAttr;
    c.settermprop = &TerminalCallbacks::OnTermProp;
    c.bell = &TerminalCallbacks::OnBell;
    c.resize = &TerminalCallbacks::OnResize;
    c.setlineinfo = &TerminalCallbacks::OnSetLineInfo;
    return c;
  }();
  vterm_state_set_callbacks(state_, &callbacks, this);
  vterm_output_set_callback(vt_.get(), &TerminalCallbacks::OnOutput, this);
  vterm_state_reset(state_, 1);
  // libvterm keeps no character to repeat until one is written; one written here (and then
  // covered by the given cells) keeps its repeat from looping should a cancel be missed.
  countsAsText_ = false;
  Interpret(" ");
  countsAsText_ = true;

  for (int row = 0; row < rows_; ++row) {
    const auto from = cells[area_.top + row].begin() + area_.left;
    std::transform(from, from + cols_, primary_.rows[row].begin(), &AsShownToTheChild);
  }
  const std::string cursor = CursorPosition(std::clamp(cursorRow - area_.top, 0, rows_ - 1),
                                            std::clamp(cursorCol - area_.left, 0, cols_ - 1));
  vterm_input_write(vt_.get(), cursor.data(), cursor.size());
  // From here on, what changes is the child's doing and goes back to the PC screen.
  for (auto& row : changed_) row.reset();
}

EmulatedTerminal::~EmulatedTerminal() = default;

void EmulatedTerminal::Feed(std::string_view bytes) {
  // libvterm keeps 16 parameters; a 17th, from a 16th ';' or ':', goes past them.
  constexpr int kMaxSeparators = 15;
  constexpr char kEscape = 0x1B;
  static constexpr char kCancel = 0x18;
  constexpr char kSubstitute = 0x1A;
  constexpr char kBell = 0x07;
  static constexpr char kStringEndBytes[] = {kEscape, kBell, kCancel, kSubstitute};
  static constexpr std::string_view kStringEnds(kStringEndBytes, std::size(kStringEndBytes));
  std::size_t from = 0;  // the bytes from here on are still to be handed over
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (sequence_ == Sequence::kNone) {
      const void* escape = std::memchr(bytes.data() + at, kEscape, bytes.size() - at);
      if (escape == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const char*>(escape) - bytes.data());
    }
    if (sequence_ == Sequence::kString) {
      // Nothing of the string reaches libvterm. BEL, CAN and SUB end it and are dropped with it;
      // an ESC ends it too and starts what follows (ESC \, the string terminator, does nothing).
      const std::size_t end = bytes.find_first_of(kStringEnds, at);
      if (end == std::string_view::npos) {
        from = bytes.size();
        break;
      }
      at = end;
      if (bytes[at] == kEscape) {
        from = at;
        sequence_ = Sequence::kEscape;
      } else {
        from = at + 1;
        sequence_ = Sequence::kNone;
      }
      continue;
    }
    const char c = bytes[at];
    if (c == kEscape) {
      sequence_ = Sequence::kEscape;
      continue;
    }
    switch (sequence_) {
      case Sequence::kEscapeHash:
        if (c == '8') {
          Interpret(bytes.substr(from, at - from));
          countsAsText_ = false;
          Interpret(bytes.substr(at, 1));
          countsAsText_ = true;
          from = at + 1;
          sequence_ = Sequence::kNone;
          break;
        }
        [[fallthrough]];
      case Sequence::kEscape:
      case Sequence::kEscapeIntermediate: {
        // Control codes, DEL and bytes past ASCII leave ESC pending, as in libvterm. As libvterm
        // reads them, intermediates do not keep [ from starting a CSI nor P and ] a DCS and an
        // OSC; SOS, PM and APC, which libvterm does not know, are strings only without them.
        const bool first = sequence_ == Sequence::kEscape;
        if (first && c == '#') {
          sequence_ = Sequence::kEscapeHash;
        } else if (c == '[') {
          sequence_ = Sequence::kParameters;
          separators_ = 0;
        } else if (c == 'P' || c == ']' || (first && (c == 'X' || c == '^' || c == '_'))) {
          // A control string: what came before goes over, and a cancel ends libvterm's ESC,
          // which an earlier read may have handed over already.
          Interpret(bytes.substr(from, at - from));
          Interpret(std::string_view(&kCancel, 1));
          from = at + 1;
          sequence_ = Sequence::kString;
        } else if (c >= 0x20 && c <= 0x2F) {
          sequence_ = Sequence::kEscapeIntermediate;
        } else if (c == kCancel || c == kSubstitute || (c >= 0x30 && c <= 0x7E)) {
          sequence_ = Sequence::kNone;
        }
        break;
      }
      case Sequence::kParameters:
      case Sequence::kTooMany:
        // Anything but a final byte or a cancel keeps the sequence open, as libvterm keeps it.
        if (c == 'b') {
          sequence_ = Sequence::kNone;
          Interpret(bytes.substr(from, at - from));  // brings lastTextWidth_ up to here
          from = at;
          if (lastTextWidth_ <= 0) {
            Interpret(std::string_view(&kCancel, 1));
            from = at + 1;
          }
        } else if ((c >= 0x40 && c <= 0x7E) || c == kCancel || c == kSubstitute) {
          sequence_ = Sequence::kNone;
        } else if (c >= 0x30 && c <= 0x3F) {
          if ((c == ';' || c == ':') && ++separators_ > kMaxSeparators) {
            sequence_ = Sequence::kTooMany;
          }
          if (sequence_ == Sequence::kTooMany) {
            Interpret(bytes.substr(from, at - from));
            from = at + 1;
          }
        }
        break;
      case Sequence::kNone:
      case Sequence::kString:
        break;
    }
  }
  Interpret(bytes.substr(from));
}

void EmulatedTerminal::Interpret(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

void EmulatedTerminal::ChildEnded() {
  // ?1049l also restores the cursor that ?1049h, the usual way in, saved.
  constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
  if (alternateScreen_) Feed(kLeaveAlternateScreen);
  // libvterm tells no pending wrap; a character tells where it would go. CAN first ends whatever
  // sequence the child left unfinished, which would take the character in.
  if (cursorCol() != cols_ - 1) return;
  probing_ = true;
  Interpret("\x18 ");
  probing_ = false;
}

void EmulatedTerminal::MarkRows(int top, int bottom) {
  for (int row = top; row < bottom; ++row) changed_[row].set();
}

void EmulatedTerminal::PutGlyph(const std::uint32_t* chars, int width, bool guarded, int row,
                                int col) {
  if (probing_) {
    if (probedRow_ < 0) {
      probedRow_ = std::clamp(row, 0, rows_ - 1);
      probedCol_ = std::clamp(col, 0, cols_ - 1);
    }
    return;
  }
  if (countsAsText_) lastTextWidth_ = width;
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  const int index = active_->order[row];
  active_->rows[index][col] = Cell{PcCharOf(chars, width), penAttr_};
  active_->guarded[index][col] = guarded;
  changed_[row].set(col);
  // The right half of a wide character, which has no glyph of its own.
  for (int half = col + 1; half < std::min(col + width, cols_); ++half) {
    active_->rows[index][half] = Cell{' ', penAttr_};
    active_->guarded[index][half] = guarded;
    changed_[row].set(half);
  }
}

bool EmulatedTerminal::ScrollRows(int top, int bottom, int left, int right, int downward,
                                  int rightward) {
  if (rightward != 0 || left != 0 || right != cols_) return false;  // cell by cell
  top = std::max(top, 0);
  bottom = std::min(bottom, rows_);
  const int height = bottom - top;
  if (height <= 0) return true;
  const int lines = std::abs(downward);
  if (lines >= height) {
    Erase(top, bottom, 0, cols_, false);
    return true;
  }
  auto first = active_->order.begin() + top;
  auto last = active_->order.begin() + bottom;
  if (downward > 0) {
    std::rotate(first, first + lines, last);
    Erase(bottom - lines, bottom, 0, cols_, false);
  } else {
    std::rotate(first, last - lines, last);
    Erase(top, top + lines, 0, cols_, false);
  }
  MarkRows(top, bottom);
  return true;
}

void EmulatedTerminal::MoveCells(int destTop, int destLeft, int srcTop, int srcLeft, int height,
                                 int width) {
  // libvterm's cursor can stand left of the screen (see cursorCol), and a move from there starts
  // off the screen: only the part of it that lies on the screen is done.
  const int skipLeft = std::max({0, -destLeft, -srcLeft});
  const int skipTop = std::max({0, -destTop, -srcTop});
  destLeft += skipLeft;
  srcLeft += skipLeft;
  destTop += skipTop;
  srcTop += skipTop;
  width = std::min({width - skipLeft, cols_ - destLeft, cols_ - srcLeft});
  height = std::min({height - skipTop, rows_ - destTop, rows_ - srcTop});
  if (width <= 0 || height <= 0) return;
  auto moveRow = [&](int i) {
    const int dest = active_->order[destTop + i];
    const int src = active_->order[srcTop + i];
    std::memmove(&active_->rows[dest][destLeft], &active_->rows[src][srcLeft],
                 static_cast<std::size_t>(width) * sizeof(Cell));
    const std::bitset<kScreenCols> srcGuarded = active_->guarded[src];  // dest may be src
    for (int col = 0; col < width; ++col) {
      active_->guarded[dest][destLeft + col] = srcGuarded[srcLeft + col];
    }
    changed_[destTop + i] |= ColumnsBetween(destLeft, destLeft + width);
  };
  if (destTop <= srcTop) {
    for (int i = 0; i < height; ++i) moveRow(i);
  } else {
    for (int i = height - 1; i >= 0; --i) moveRow(i);
  }
}

void EmulatedTerminal::Erase(int top, int bottom, int left, int right, bool selective) {
  top = std::max(top, 0);
  bottom = std::min(bottom, rows_);
  left = std::max(left, 0);
  right = std::min(right, cols_);
  if (left >= right) return;
  const Cell blank{' ', penAttr_};
  // Whole rows are erased at every line the child scrolls: copied from a row kept blank.
  if (blankRow_[0] != blank) blankRow_.fill(blank);
  const std::bitset<kScreenCols> columns = ColumnsBetween(left, right);
  for (int row = top; row < bottom; ++row) {
    const int index = active_->order[row];
    auto& guarded = active_->guarded[index];
    if (selective && (guarded & columns).any()) {
      for (int col = left; col < right; ++col) {
        if (!guarded[col]) active_->rows[index][col] = blank;
      }
    } else {
      if (right - left == cols_) {
        active_->rows[index] = blankRow_;
      } else {
        std::memcpy(&active_->rows[index][left], &blankRow_[left],
                    static_cast<std::size_t>(right - left) * sizeof(Cell));
      }
      guarded &= ~columns;
    }
    changed_[row] |= columns;
  }
}

void EmulatedTerminal::SwitchScreen(bool alternate) {
  alternateScreen_ = alternate;
  active_ = alternate ? &alternate_ : &primary_;
  // Entering, the child's terminal clears the new screen, which marks it; leaving shows the
  // primary screen as it was.
  if (!alternate) MarkRows(0, rows_);
}

Cell EmulatedTerminal::CellAt(int row, int col) const {
  Cell cell = active_->rows[active_->order[row]][col];
  if (reverseScreen_) cell.attr = Reversed(cell.attr);
  return cell;
}

int EmulatedTerminal::cursorRow() const {
  if (probedRow_ >= 0) return probedRow_;
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return std::clamp(pos.row, 0, rows_ - 1);
}

int EmulatedTerminal::cursorCol() const {
  if (probedRow_ >= 0) return probedCol_;
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  // A C1 control written as UTF-8 has a width of -1 to libvterm and moves its cursor left of
  // the screen.
  return std::clamp(pos.col, 0, cols_ - 1);
}

void EmulatedTerminal::CopyChangesTo(PcScreen& screen) {
  for (int row = 0; row < rows_; ++row) {
    if (changed_[row].none()) continue;
    for (int col = 0; col < cols_; ++col) {
      if (changed_[row].test(col))
        screen.SetCell(area_.top + row, area_.left + col, CellAt(row, col));
    }
    changed_[row].reset();
  }
  screen.SetCursor(area_.top + cursorRow(), area_.left + cursorCol());
  for (; bells_ > 0; --bells_) screen.WriteChar(0x07);
}

}  // namespace platform
