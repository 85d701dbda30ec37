#include "platform/core/quoted_name.h"

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

void AppendControl(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
      return;
  }
}

// The length of the well-formed UTF-8 sequence at the start of `bytes` (shortest form, no
// surrogate, at most U+10FFFF), or 0 when there is none.
std::size_t Utf8Length(std::string_view bytes, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < least || surrogate || codePoint > 0x10FFFF) return 0;
  return length;
}

}  // namespace

void AppendWrittenOut(std::string& out, std::string_view text, KeepCharacter keep) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendControl(out, byte);
      ++at;
    } else if (byte == '\\') {
      out += "\\\\";
      ++at;
    } else if (byte < 0x80) {
      keep(out, text.substr(at, 1), byte);
      ++at;
    } else {
      char32_t codePoint = 0;
      const std::size_t length = Utf8Length(text.substr(at), codePoint);
      if (length == 0) {
        AppendHex(out, byte);  // not UTF-8: this byte alone, and on from the next one
        ++at;
      } else if (codePoint < 0xA0) {
        // A C1 control, which a terminal may take as CSI, OSC and the like.
        for (std::size_t i = 0; i < length; ++i) {
          AppendHex(out, static_cast<unsigned char>(text[at + i]));
        }
        at += length;
      } else {
        keep(out, text.substr(at, length), codePoint);
        at += length;
      }
    }
  }
}

std::string QuotedName(std::string_view name) {
  std::string out = "'";
  AppendWrittenOut(out, name, [](std::string& quoted, std::string_view character, char32_t) {
    if (character == "'") quoted += '\\';  // the name ends at the closing apostrophe alone
    quoted += character;
  });
  out += "'";
  return out;
}

}  // namespace platform
