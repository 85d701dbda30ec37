#include "platform/core/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {
namespace {

// NUL and FFH show as blanks, as on the PC.
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻",  "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼",  //
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟",  "↔", "▲", "▼",  //
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",",  "-", ".", "/",  //
    "0", "1", "2",  "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",  "=", ">", "?",  //
    "@", "A", "B",  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",  "M", "N", "O",  //
    "P", "Q", "R",  "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  //
    "`", "a", "b",  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",  "m", "n", "o",  //
    "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}", "~", "⌂",  //
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î",  "ì", "Ä", "Å",  //
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£",  "¥", "₧", "ƒ",  //
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«", "»",  //
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐",  //
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",  "═", "╬", "╧",  //
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄",  "▌", "▐", "▀",  //
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",  "φ", "ε", "∩",  //
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■", " ",  //
};

char32_t DecodeUtf8(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (s.size() == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// The length of the well-formed UTF-8 character `s` starts with (no overlong form, no surrogate,
// nothing past U+10FFFF), or 0 when its first byte starts none.
std::size_t Utf8Length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

constexpr std::string_view kHexDigits = "0123456789abcdef";

// A byte that is no character of its own, as \xHH.
void AppendByteEscape(std::string& shown, unsigned char byte) {
  shown += "\\x";
  shown += kHexDigits[byte >> 4];
  shown += kHexDigits[byte & 0x0F];
}

// A C0 control or DEL by its C name where it has one (\a \b \t \n \v \f \r), else in octal
// (\033, \177).
void AppendControlEscape(std::string& shown, unsigned char control) {
  constexpr std::string_view kNamed = "abtnvfr";  // 07H to 0DH
  shown += '\\';
  if (control >= 0x07 && control <= 0x0D) {
    shown += kNamed[control - 0x07];
    return;
  }
  shown += static_cast<char>('0' + (control >> 6));
  shown += static_cast<char>('0' + ((control >> 3) & 7));
  shown += static_cast<char>('0' + (control & 7));
}

using ReverseEntry = std::pair<char32_t, Byte>;

std::array<ReverseEntry, 256> BuildReverse() {
  std::array<ReverseEntry, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = {DecodeUtf8(kGlyphs[i]), static_cast<Byte>(i)};
  // A blank is the blank (20H), never NUL or FFH; sort stably so the lowest byte wins otherwise.
  table[0].first = table[0xFF].first = 0x110000;
  std::stable_sort(table.begin(), table.end(),
                   [](const ReverseEntry& a, const ReverseEntry& b) { return a.first < b.first; });
  return table;
}

}  // namespace

std::string_view Cp437ToUtf8(Byte b) {
  return kGlyphs[b];
}

std::optional<Byte> UnicodeToCp437(char32_t codePoint) {
  static const std::array<ReverseEntry, 256> reverse = BuildReverse();
  auto it = std::lower_bound(reverse.begin(), reverse.end(), codePoint,
                             [](const ReverseEntry& e, char32_t cp) { return e.first < cp; });
  if (it == reverse.end() || it->first != codePoint) return std::nullopt;
  return it->second;
}

std::string Cp437FromHostText(std::string_view utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t length = Utf8Length(utf8.substr(at));
    if (length == 0) {
      AppendByteEscape(shown, static_cast<unsigned char>(utf8[at]));
      ++at;
      continue;
    }
    const std::string_view character = utf8.substr(at, length);
    at += length;
    const char32_t codePoint = DecodeUtf8(character);
    if (codePoint < 0x20 || codePoint == 0x7F) {
      AppendControlEscape(shown, static_cast<unsigned char>(codePoint));
    } else if (codePoint >= 0x80 && codePoint < 0xA0) {
      // A C1 control, written as UTF-8: its bytes, as a stray byte's.
      for (const char byte : character) AppendByteEscape(shown, static_cast<unsigned char>(byte));
    } else if (codePoint == '\\') {
      shown += "\\\\";
    } else {
      const std::optional<Byte> glyph = UnicodeToCp437(codePoint);
      shown += glyph ? static_cast<char>(*glyph) : '?';
    }
  }
  return shown;
}

}  // namespace platform
