#include "platform/console/key_decoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "platform/core/cp437.h"

namespace platform {
namespace {

constexpr Byte kBel = 0x07;

// No key sequence is longer; a longer one is a reply or garbage, and is not held in full.
constexpr std::size_t kLongestSequence = 64;

// The programs take Delete as the DEL character, not as the PC's extended key 53H.
constexpr PcKey kDeleteKey = CharKey(kDelete);

struct Sequence {
  std::string_view bytes;  // what follows ESC, reduced as Lookup() describes
  PcKey key;
};

constexpr Sequence kSequences[] = {
    {"[A", ExtendedKey(scan::kUp)},     // xterm, tmux, screen, Linux console, rxvt
    {"[B", ExtendedKey(scan::kDown)},   // xterm, tmux, screen, Linux console, rxvt
    {"[C", ExtendedKey(scan::kRight)},  // xterm, tmux, screen, Linux console, rxvt
    {"[D", ExtendedKey(scan::kLeft)},   // xterm, tmux, screen, Linux console, rxvt
    {"OA", ExtendedKey(scan::kUp)},     // the same terminals in application cursor mode
    {"OB", ExtendedKey(scan::kDown)},   // the same terminals in application cursor mode
    {"OC", ExtendedKey(scan::kRight)},  // the same terminals in application cursor mode
    {"OD", ExtendedKey(scan::kLeft)},   // the same terminals in application cursor mode
    {"[a", ExtendedKey(scan::kUp)},     // rxvt: Shift-Up
    {"[b", ExtendedKey(scan::kDown)},   // rxvt: Shift-Down
    {"[c", ExtendedKey(scan::kRight)},  // rxvt: Shift-Right
    {"[d", ExtendedKey(scan::kLeft)},   // rxvt: Shift-Left
    {"Oa", ExtendedKey(scan::kUp)},     // rxvt: Ctrl-Up
    {"Ob", ExtendedKey(scan::kDown)},   // rxvt: Ctrl-Down
    {"Oc", ExtendedKey(scan::kRight)},  // rxvt: Ctrl-Right
    {"Od", ExtendedKey(scan::kLeft)},   // rxvt: Ctrl-Left

    {"[H", ExtendedKey(scan::kHome)},       // xterm
    {"[F", ExtendedKey(scan::kEnd)},        // xterm
    {"OH", ExtendedKey(scan::kHome)},       // xterm in application cursor mode
    {"OF", ExtendedKey(scan::kEnd)},        // xterm in application cursor mode
    {"[1~", ExtendedKey(scan::kHome)},      // tmux, screen, Linux console
    {"[4~", ExtendedKey(scan::kEnd)},       // tmux, screen, Linux console
    {"[7~", ExtendedKey(scan::kHome)},      // rxvt
    {"[8~", ExtendedKey(scan::kEnd)},       // rxvt
    {"[2~", ExtendedKey(scan::kInsert)},    // xterm, tmux, screen, Linux console, rxvt
    {"[3~", kDeleteKey},                    // xterm, tmux, screen, Linux console, rxvt
    {"[5~", ExtendedKey(scan::kPageUp)},    // xterm, tmux, screen, Linux console, rxvt
    {"[6~", ExtendedKey(scan::kPageDown)},  // xterm, tmux, screen, Linux console, rxvt
    {"[Z", ExtendedKey(scan::kShiftTab)},   // xterm, tmux, screen, rxvt

    {"OP", ExtendedKey(scan::kF1)},     // xterm, tmux, screen
    {"OQ", ExtendedKey(scan::kF2)},     // xterm, tmux, screen
    {"OR", ExtendedKey(scan::kF3)},     // xterm, tmux, screen
    {"OS", ExtendedKey(scan::kF4)},     // xterm, tmux, screen
    {"[P", ExtendedKey(scan::kF1)},     // xterm with a modifier (CSI 1;2P)
    {"[Q", ExtendedKey(scan::kF2)},     // xterm with a modifier
    {"[R", ExtendedKey(scan::kF3)},     // xterm with a modifier; other CSI R are cursor reports
    {"[S", ExtendedKey(scan::kF4)},     // xterm with a modifier
    {"[[A", ExtendedKey(scan::kF1)},    // Linux console
    {"[[B", ExtendedKey(scan::kF2)},    // Linux console
    {"[[C", ExtendedKey(scan::kF3)},    // Linux console
    {"[[D", ExtendedKey(scan::kF4)},    // Linux console
    {"[[E", ExtendedKey(scan::kF5)},    // Linux console
    {"[11~", ExtendedKey(scan::kF1)},   // rxvt
    {"[12~", ExtendedKey(scan::kF2)},   // rxvt
    {"[13~", ExtendedKey(scan::kF3)},   // rxvt
    {"[14~", ExtendedKey(scan::kF4)},   // rxvt
    {"[15~", ExtendedKey(scan::kF5)},   // xterm, tmux, screen, rxvt
    {"[17~", ExtendedKey(scan::kF6)},   // xterm, tmux, screen, Linux console, rxvt
    {"[18~", ExtendedKey(scan::kF7)},   // xterm, tmux, screen, Linux console, rxvt
    {"[19~", ExtendedKey(scan::kF8)},   // xterm, tmux, screen, Linux console, rxvt
    {"[20~", ExtendedKey(scan::kF9)},   // xterm, tmux, screen, Linux console, rxvt
    {"[21~", ExtendedKey(scan::kF10)},  // xterm, tmux, screen, Linux console, rxvt
    {"[23~", ExtendedKey(scan::kF11)},  // xterm, tmux, screen, Linux console, rxvt
    {"[24~", ExtendedKey(scan::kF12)},  // xterm, tmux, screen, Linux console, rxvt

    // Alt with a letter (either case: Shift gives no other PC key) or a digit: ESC and the key,
    // as xterm with metaSendsEscape, GNOME Terminal, Konsole, rxvt, tmux, screen and the Linux
    // console send it. The PC numbers its keys row by row, in keyboard order.
    // Alt-Q to Alt-P: the top row of letters
    {"q", ExtendedKey(0x10)},
    {"w", ExtendedKey(0x11)},
    {"e", ExtendedKey(0x12)},
    {"r", ExtendedKey(0x13)},
    {"t", ExtendedKey(0x14)},
    {"y", ExtendedKey(0x15)},
    {"u", ExtendedKey(0x16)},
    {"i", ExtendedKey(0x17)},
    {"o", ExtendedKey(0x18)},
    {"p", ExtendedKey(0x19)},
    // Alt-A to Alt-L: the middle row
    {"a", ExtendedKey(0x1E)},
    {"s", ExtendedKey(0x1F)},
    {"d", ExtendedKey(0x20)},
    {"f", ExtendedKey(0x21)},
    {"g", ExtendedKey(0x22)},
    {"h", ExtendedKey(0x23)},
    {"j", ExtendedKey(0x24)},
    {"k", ExtendedKey(0x25)},
    {"l", ExtendedKey(0x26)},
    // Alt-Z to Alt-M: the bottom row
    {"z", ExtendedKey(0x2C)},
    {"x", ExtendedKey(0x2D)},
    {"c", ExtendedKey(0x2E)},
    {"v", ExtendedKey(0x2F)},
    {"b", ExtendedKey(0x30)},
    {"n", ExtendedKey(0x31)},
    {"m", ExtendedKey(0x32)},
    // Alt-1 to Alt-0: the digits
    {"1", ExtendedKey(0x78)},
    {"2", ExtendedKey(0x79)},
    {"3", ExtendedKey(0x7A)},
    {"4", ExtendedKey(0x7B)},
    {"5", ExtendedKey(0x7C)},
    {"6", ExtendedKey(0x7D)},
    {"7", ExtendedKey(0x7E)},
    {"8", ExtendedKey(0x7F)},
    {"9", ExtendedKey(0x80)},
    {"0", ExtendedKey(0x81)},
};

bool IsParameter(Byte b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediate(Byte b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinal(Byte b) {
  return b >= 0x40 && b <= 0x7E;
}
bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// xterm's modified F3 (CSI 1;mod R) has the shape of a cursor position report for row 1; only the
// modifier values xterm sends are taken as the key.
bool IsModifiedF3(std::string_view params) {
  if (!params.starts_with("1;")) return false;
  int modifier = 0;
  const char* end = params.data() + params.size();
  auto [stop, error] = std::from_chars(params.data() + 2, end, modifier);
  return error == std::errc{} && stop == end && modifier >= 2 && modifier <= 16;
}

// The key for a complete sequence ESC intro params final. Modifiers are not part of a PC key, so
// they are cut off before the table is searched.
std::optional<PcKey> Lookup(char intro, std::string_view params, char final) {
  if (intro == '[' && final == 'R' && !IsModifiedF3(params)) return std::nullopt;
  // rxvt marks Shift, Ctrl and both with $, ^ and @ where the others send ~.
  if (intro == '[' && (final == '$' || final == '^' || final == '@')) final = '~';
  std::string_view number = params.substr(0, params.find(';'));
  // SS3 keys carry no number, so any there is a modifier (older xterm: ESC O 5 A); xterm writes 1
  // before the modifier of a lettered key only to give the modifier a place (CSI 1;5A).
  if (intro == 'O' || (final != '~' && number == "1")) number = {};
  std::string key;
  key += intro;
  key += number;
  key += final;
  for (const Sequence& s : kSequences) {
    if (s.bytes == key) return s.key;
  }
  return std::nullopt;
}

// The Alt key for the byte after ESC: a letter or a digit; none for any other byte.
std::optional<PcKey> AltKey(Byte b) {
  if (!std::isalnum(b)) return std::nullopt;
  const char key[] = {static_cast<char>(std::tolower(b)), '\0'};
  for (const Sequence& s : kSequences) {
    if (s.bytes == key) return s.key;
  }
  return std::nullopt;
}

}  // namespace

void KeyDecoder::Feed(const Byte* data, std::size_t size, std::vector<PcKey>& out) {
  for (std::size_t i = 0; i < size; ++i) {
    // afterCr_ is only ever set in text mode, so the LF can be checked before dispatching.
    const bool secondHalfOfCrLf = afterCr_ && data[i] == '\n';
    afterCr_ = false;
    if (!secondHalfOfCrLf) Step(data[i], out);
  }
}

void KeyDecoder::Timeout(std::vector<PcKey>& out) {
  EndSequence(out);
  afterCr_ = false;
}

void KeyDecoder::Step(Byte b, std::vector<PcKey>& out) {
  switch (mode_) {
    case Mode::kText:
      return Text(b, out);
    case Mode::kUtf8:
      return Utf8(b, out);
    case Mode::kEscape:
      return Escape(b, out);
    case Mode::kControl:
      return Control(b, out);
    case Mode::kOverlong:
      // Only its start is kept, so no length can exhaust memory; a pause still ends it.
      if (IsFinal(b)) return Reset();
      if (IsParameter(b) || IsIntermediate(b)) return;
      EndSequence(out);
      return Step(b, out);
    case Mode::kMouse:
      pending_ += static_cast<char>(b);
      if (pending_.size() == 6) Reset();
      return;
    case Mode::kString:
    case Mode::kStringEscape:
      return String(b, out);
  }
}

void KeyDecoder::Text(Byte b, std::vector<PcKey>& out) {
  switch (b) {
    case '\r':
      afterCr_ = true;
      [[fallthrough]];
    case '\n':
      out.push_back(CharKey(kEndOfLine));
      return;
    case kEscape:
      pending_ = static_cast<char>(b);
      mode_ = Mode::kEscape;
      return;
    // Most terminals send DEL for Backspace; BS (08H) passes through as itself.
    case 0x7F:
      out.push_back(CharKey(kBackspace));
      return;
    // CharKey(0) would read as an extended key.
    case 0x00:
      return;
  }
  if (b < 0x80) {
    out.push_back(CharKey(b));
  } else if (b >= 0xC2 && b <= 0xF4) {
    pending_ = static_cast<char>(b);
    mode_ = Mode::kUtf8;
  }
  // Any other byte cannot begin a UTF-8 character and is dropped.
}

void KeyDecoder::Utf8(Byte b, std::vector<PcKey>& out) {
  if ((b & 0xC0) != 0x80) {
    Reset();
    return Step(b, out);
  }
  pending_ += static_cast<char>(b);
  const Byte lead = static_cast<Byte>(pending_[0]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (pending_.size() < length) return;

  char32_t codePoint = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) codePoint = (codePoint << 6) | (pending_[i] & 0x3F);
  Reset();
  // An overlong form would smuggle in an ASCII byte; surrogates and values past 10FFFFH have no
  // glyph, so UnicodeToCp437 turns them away.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[length]) return;
  // A glyph that stands for a control byte on the PC screen (♥ for 03H, ← for 1BH, ⌂ for 7FH) is
  // dropped too: typed or pasted as text it must not act as Ctrl-C, Esc or Delete.
  const std::optional<Byte> ch = UnicodeToCp437(codePoint);
  if (ch && *ch >= 0x20 && *ch != 0x7F) out.push_back(CharKey(*ch));
}

void KeyDecoder::Escape(Byte b, std::vector<PcKey>& out) {
  switch (b) {
    case '[':
    case 'O':
      pending_ += static_cast<char>(b);
      mode_ = Mode::kControl;
      return;
    case ']':
    case 'P':
      pending_ += static_cast<char>(b);
      mode_ = Mode::kString;
      return;
  }
  if (const std::optional<PcKey> alt = AltKey(b)) {
    out.push_back(*alt);
    return Reset();
  }
  // Alt with any other key: Esc, then the key. A second ESC may itself begin a sequence.
  out.push_back(CharKey(kEscape));
  Reset();
  Step(b, out);
}

void KeyDecoder::Control(Byte b, std::vector<PcKey>& out) {
  const bool csi = pending_[1] == '[';
  const std::string_view body = std::string_view(pending_).substr(2);
  // The Linux console's F1-F5 are ESC [ [ and a letter.
  const bool linuxFunctionKey = csi && body == "[";
  // rxvt ends shifted keys with $, which elsewhere is an intermediate byte; only its shape, digits
  // then $, is taken as complete.
  const bool rxvtFinal = csi && b == '$' && IsDigits(body);
  if (csi && body.empty() && b == '[') {
    pending_ += static_cast<char>(b);
  } else if (IsFinal(b) || rxvtFinal) {
    pending_ += static_cast<char>(b);
    FinishControl(out);
  } else if (!linuxFunctionKey && (IsParameter(b) || (csi && IsIntermediate(b)))) {
    if (pending_.size() < kLongestSequence) {
      pending_ += static_cast<char>(b);
    } else {
      mode_ = Mode::kOverlong;
    }
  } else {
    // A byte that cannot continue the sequence ends it, as a pause would, and is a key of its own.
    EndSequence(out);
    Step(b, out);
  }
}

void KeyDecoder::FinishControl(std::vector<PcKey>& out) {
  const std::string_view sequence = std::string_view(pending_).substr(1);
  const char intro = sequence.front();
  const char final = sequence.back();
  const std::string_view params = sequence.substr(1, sequence.size() - 2);
  if (intro == '[' && final == 'M' && params.empty()) {
    // X10 mouse report: three raw bytes follow, whatever they look like.
    mode_ = Mode::kMouse;
    return;
  }
  const std::optional<PcKey> key = Lookup(intro, params, final);
  Reset();
  if (key) out.push_back(*key);
}

void KeyDecoder::String(Byte b, std::vector<PcKey>& out) {
  if (mode_ == Mode::kStringEscape) {
    if (b == '\\') return Reset();
    // An unterminated string gives way to the sequence this ESC begins.
    pending_ = kEscape;
    mode_ = Mode::kEscape;
    return Step(b, out);
  }
  if (b == kEscape) {
    mode_ = Mode::kStringEscape;
  } else if (b == kBel && pending_[1] == ']') {
    Reset();
  }
}

void KeyDecoder::EndSequence(std::vector<PcKey>& out) {
  // Nothing followed what the user typed: Esc, Esc and [, or Alt-O or Alt-P (Alt with Shift),
  // whose bytes begin an SS3 sequence and a DCS string.
  if (pending_ == "\x1b" || pending_ == "\x1b[") {
    out.push_back(CharKey(kEscape));
    if (pending_.size() == 2) out.push_back(CharKey('['));
  } else if (pending_ == "\x1bO" || pending_ == "\x1bP") {
    out.push_back(*AltKey(static_cast<Byte>(pending_[1])));
  }
  Reset();
}

void KeyDecoder::Reset() {
  pending_.clear();
  mode_ = Mode::kText;
}

}  // namespace platform
