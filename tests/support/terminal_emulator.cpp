/*
 * Wraps libvterm so that tests can feed it bytes and read back text, colours, attributes and the
 * cursor. Feed drives the parser, which updates the cells and may call back while it runs:
 * OnOutput passes replies to the sink, and OnTermProp records whether the cursor shows. Cell
 * readers go through CellAt, whose bounds check relies on rows_ and cols_ matching libvterm's own
 * size.
 */
#include "tests/support/terminal_emulator.h"

#include <cstdint>
#include <stdexcept>

namespace testing_support {
namespace {

// libvterm stores this in the first character of the cell that a double-width character's right
// half covers.
constexpr uint32_t kWideContinuation = 0xFFFFFFFFu;

// Encodes one code point in one to four bytes. U+2592 takes the three-byte branch: 0xE0|2,
// 0x80|0x16, 0x80|0x12, which is E2 96 92.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The default test comes first because libvterm marks a default colour with an extra flag beside
// its indexed or RGB type, so it would otherwise pass for an ordinary colour.
int PaletteIndex(const VTermColor& color, bool isDefault) {
  if (isDefault) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return -2;
}

// Packs red into the top byte, so 1, 2, 3 becomes 0x010203. Indexed colours are not converted and
// give -1.
int DirectRgb(const VTermColor& color) {
  if (!VTERM_COLOR_IS_RGB(&color)) return -1;
  return (color.rgb.red << 16) | (color.rgb.green << 8) | color.rgb.blue;
}

// The user pointer is the emulator's cursorVisible_, registered in the constructor. Other
// properties are accepted and ignored.
int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

// libvterm keeps the pointer to this table, not a copy, so it must outlive every emulator. One
// static table can serve them all, since the state of each comes through the user pointer.
const VTermScreenCallbacks& ScreenCallbacks() {
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &OnTermProp;
    return c;
  }();
  return callbacks;
}

}  // namespace

void TerminalEmulator::VTermDeleter::operator()(VTerm* vt) const {
  vterm_free(vt);
}

void TerminalEmulator::OnOutput(const char* bytes, size_t len, void* user) {
  auto* self = static_cast<TerminalEmulator*>(user);
  // Without a sink, the terminal's answers are dropped.
  if (self->replySink_) self->replySink_(std::string_view(bytes, len));
}

TerminalEmulator::TerminalEmulator(int rows, int cols)
    : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
  if (rows_ <= 0 || cols_ <= 0) throw std::invalid_argument("TerminalEmulator: bad screen size");
  if (!vt_) throw std::runtime_error("TerminalEmulator: vterm_new failed");
  vterm_set_utf8(vt_.get(), 1);
  // libvterm holds on to this address, and to that of cursorVisible_ below, so the object must not
  // move while the VTerm lives.
  vterm_output_set_callback(vt_.get(), &OnOutput, this);
  screen_ = vterm_obtain_screen(vt_.get());
  state_ = vterm_obtain_state(vt_.get());
  // Programs that switch to the alternate screen and back on exit then leave the screen a user
  // would be left with.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &ScreenCallbacks(), &cursorVisible_);
  // A libvterm screen has to be reset before use. The callbacks are in place by now, so properties
  // announced by the reset reach OnTermProp.
  vterm_screen_reset(screen_, 1);
}

void TerminalEmulator::Feed(std::string_view bytes) {
  vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

void TerminalEmulator::Resize(int rows, int cols) {
  vterm_set_size(vt_.get(), rows, cols);
  // The cached size bounds CheckCell and sets the width of RowText, so it has to change together
  // with libvterm's.
  rows_ = rows;
  cols_ = cols;
}

void TerminalEmulator::CheckCell(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
    throw std::out_of_range("TerminalEmulator: cell (" + std::to_string(row) + "," +
                            std::to_string(col) + ") is off the " + std::to_string(rows_) + "x" +
                            std::to_string(cols_) + " screen");
  }
}

VTermScreenCell TerminalEmulator::CellAt(int row, int col) const {
  CheckCell(row, col);
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return cell;
}

std::string TerminalEmulator::RowText(int row) const {
  return Text(row, 0, cols_);
}

std::vector<std::string> TerminalEmulator::ScreenRows() const {
  std::vector<std::string> rows;
  for (int row = 0; row < rows_; ++row) rows.push_back(RowText(row));
  return rows;
}

// len counts cells, not bytes or characters. The start must be a real cell even when len is 0, so
// column 80 of an 80-column screen throws. A double-width character is included whole if its left
// half is in the range and left out if only its right half is.
std::string TerminalEmulator::Text(int row, int col, int len) const {
  CheckCell(row, col);
  if (len < 0 || col + len > cols_) {
    throw std::out_of_range("TerminalEmulator: " + std::to_string(len) + " cells from column " +
                            std::to_string(col) + " run off the screen");
  }
  std::string out;
  for (int c = col; c < col + len; ++c) {
    const VTermScreenCell cell = CellAt(row, c);
    if (cell.chars[0] == kWideContinuation) continue;  // drawn by the cell to its left
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    // A cell can hold a base character and its combining marks; a zero ends the list unless the
    // array is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(out, cell.chars[i]);
    }
  }
  return out;
}

// Gives the cell's first code point only; combining marks show up in Text.
char32_t TerminalEmulator::CodePoint(int row, int col) const {
  const uint32_t cp = CellAt(row, col).chars[0];
  if (cp == kWideContinuation) return 0;
  return cp == 0 ? U' ' : cp;
}

int TerminalEmulator::Foreground(int row, int col) const {
  const VTermScreenCell cell = CellAt(row, col);
  return PaletteIndex(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

int TerminalEmulator::Background(int row, int col) const {
  const VTermScreenCell cell = CellAt(row, col);
  return PaletteIndex(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

int TerminalEmulator::ForegroundRgb(int row, int col) const {
  const VTermScreenCell cell = CellAt(row, col);
  // A default colour may carry RGB values as well, so it is ruled out before they are read.
  return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : DirectRgb(cell.fg);
}

int TerminalEmulator::BackgroundRgb(int row, int col) const {
  const VTermScreenCell cell = CellAt(row, col);
  return VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : DirectRgb(cell.bg);
}

bool TerminalEmulator::Bold(int row, int col) const {
  return CellAt(row, col).attrs.bold;
}

bool TerminalEmulator::Blink(int row, int col) const {
  return CellAt(row, col).attrs.blink;
}

bool TerminalEmulator::Reverse(int row, int col) const {
  return CellAt(row, col).attrs.reverse;
}

VTermPos TerminalEmulator::Cursor() const {
  // The position comes from the state layer, since the screen layer stores just cells.
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return pos;
}

std::string TerminalEmulator::Dump() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    const std::string number = std::to_string(row);
    // Row numbers are padded to two places so that the left borders line up: " 9|" above "10|".
    out += std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') + number + "|" +
           RowText(row) + "|\n";
  }
  out += "cursor at (" + std::to_string(CursorRow()) + "," + std::to_string(CursorCol()) + ")" +
         (cursorVisible_ ? "" : ", hidden") + "\n";
  return out;
}

}  // namespace testing_support
