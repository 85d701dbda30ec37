/*
 * Translates between code page 437 bytes and Unicode from a single glyph table. A byte indexes the
 * table directly; the way back searches a sorted copy made from the same glyphs, so both
 * directions agree. Host text is first split by AppendWrittenOut, which writes out controls and
 * stray bytes itself and hands over the other characters one at a time for that search.
 */
#include "platform/core/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/core/quoted_name.h"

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

// Checks nothing: the argument must be exactly one well-formed character of 1 to 4 bytes, as the
// table's entries are. "é" is C3H A9H, giving (03H << 6) | 29H = E9H.
char32_t DecodeUtf8(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (s.size() == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

using ReverseEntry = std::pair<char32_t, Byte>;

std::array<ReverseEntry, 256> BuildReverse() {
  std::array<ReverseEntry, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = {DecodeUtf8(kGlyphs[i]), static_cast<Byte>(i)};
  // A blank is the blank (20H), never NUL or FFH; sort stably so the lowest byte wins otherwise.
  table[0].first = table[0xFF].first = 0x110000;
  // 110000H lies just past the last Unicode code point, so the entries of NUL and FFH sort to the
  // end, where no valid character finds them. The lookup's binary search depends on this order.
  std::stable_sort(table.begin(), table.end(),
                   [](const ReverseEntry& a, const ReverseEntry& b) { return a.first < b.first; });
  return table;
}

}  // namespace

// A Byte cannot exceed 255, so the index needs no check, and the view stays valid because it
// refers to a string literal.
std::string_view Cp437ToUtf8(Byte b) {
  return kGlyphs[b];
}

std::optional<Byte> UnicodeToCp437(char32_t codePoint) {
  // Built at the first call and kept for all later ones.
  static const std::array<ReverseEntry, 256> reverse = BuildReverse();
  auto it = std::lower_bound(reverse.begin(), reverse.end(), codePoint,
                             [](const ReverseEntry& e, char32_t cp) { return e.first < cp; });
  // The search stops at the first entry not below the code point, which may be a greater one, so
  // equality is tested too: "é" gives 82H, a character without a glyph gives nothing.
  if (it == reverse.end() || it->first != codePoint) return std::nullopt;
  return it->second;
}

std::string Cp437FromHostText(std::string_view utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  AppendWrittenOut(shown, utf8, [](std::string& out, std::string_view, char32_t codePoint) {
    const std::optional<Byte> glyph = UnicodeToCp437(codePoint);
    // The result is in code page 437, not UTF-8, and may hold bytes below 20H that stand for
    // glyphs: "♪" becomes 0DH.
    out += glyph ? static_cast<char>(*glyph) : '?';
  });
  return shown;
}

}  // namespace platform
