/*
 * Builds terminal control sequences as strings and sends nothing itself. A PC attribute byte is
 * split into two colour numbers, each becomes SGR parameters for the chosen colour mode, and Sgr
 * wraps the pair into a whole sequence.
 */
#include "platform/video/ansi.h"

namespace platform {

std::string Csi(char final) {
  std::string s(kCsi);
  s += final;
  return s;
}

std::string Csi(int n, char final) {
  return std::string(kCsi) + std::to_string(n) + final;
}

std::string Csi(int a, int b, char final) {
  return std::string(kCsi) + std::to_string(a) + ";" + std::to_string(b) + final;
}

std::string CursorPosition(int row, int col) {
  // Terminals count rows and columns from 1, so (0, 0) gives ESC [1;1H.
  return Csi(row + 1, col + 1, 'H');
}

ColourMode ColourModeFor(const char* colorterm) {
  if (colorterm == nullptr) return ColourMode::kAnsi16;
  const std::string_view value = colorterm;
  return value == "truecolor" || value == "24bit" ? ColourMode::kTrueColour : ColourMode::kAnsi16;
}

std::uint32_t PcColourRgb(int colour) {
  static constexpr std::array<std::uint32_t, 16> kPcRgb = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  return kPcRgb[static_cast<std::size_t>(colour) & 0x0F];
}

namespace {

// `ansiBase` is 30 for a foreground, 40 for a background; bright ones are 60 further on.
std::string ColourParameters(int colour, int ansiBase, ColourMode mode) {
  if (mode == ColourMode::kAnsi16) {
    // Light red, PC colour 12, has bit 3 set and maps to ANSI 1, so as a foreground it gives 90 +
    // 1 = 91.
    return std::to_string(((colour & 0x08) ? ansiBase + 60 : ansiBase) + AnsiColourOfPc(colour));
  }
  const std::uint32_t rgb = PcColourRgb(colour);
  // Brown, AA5500, as a foreground gives 38;2;170;85;0.
  return std::to_string(ansiBase + 8) + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
}

}  // namespace

std::string SgrForegroundParameters(Byte attr, ColourMode mode) {
  return ColourParameters(attr & 0x0F, 30, mode);
}

std::string SgrBackgroundParameters(Byte attr, ColourMode mode) {
  return ColourParameters((attr >> 4) & 0x0F, 40, mode);  // bit 7 brightens it
}

std::string SgrForAttribute(Byte attr, ColourMode mode) {
  // 1EH in the 16 colours gives 0;93;44; the reset has to come first, as after the colours it
  // would undo them.
  return "0;" + SgrForegroundParameters(attr, mode) + ";" + SgrBackgroundParameters(attr, mode);
}

std::string Sgr(Byte attr, ColourMode mode) {
  return std::string(kCsi) + SgrForAttribute(attr, mode) + "m";
}

}  // namespace platform
