// The control sequences the platform sends to terminals, and the PC's colours in them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/pc.h"

namespace platform {

// ESC [, which starts every control sequence.
constexpr std::string_view kCsi = "\x1b[";

std::string Csi(char final);
std::string Csi(int n, char final);
std::string Csi(int a, int b, char final);

// The cursor to (row, col), both counted from 0.
std::string CursorPosition(int row, int col);

// How the terminal is given the PC's 16 colours.
enum class ColourMode {
  kAnsi16,      // as its 16 ANSI colours, so the look depends on the terminal's palette
  kTrueColour,  // as the PC's own RGB values in 24-bit colour: brown is brown
};

// kTrueColour when COLORTERM (its value, or null when unset) says the terminal takes 24-bit
// colour: "truecolor" or "24bit". Anything else keeps the 16 ANSI colours.
ColourMode ColourModeFor(const char* colorterm);

// The PC numbers its colours blue = 1, green = 2, red = 4; ANSI numbers them red = 1, green = 2,
// blue = 4. Indexed by one colour number (0-7), the table gives the other: the swap is its own
// inverse. The bright halves (8-15) follow the same order in both.
constexpr std::array<Byte, 8> kPcAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr Byte AnsiColourOfPc(int pcColour) {
  return kPcAnsiColour[pcColour & 0x07];
}
constexpr Byte PcColourOfAnsi(int ansiColour) {
  return kPcAnsiColour[ansiColour & 0x07];
}

// The PC's own text-mode colour 0-15 as 0xRRGGBB: the CGA/EGA/VGA values, brown AA5500.
std::uint32_t PcColourRgb(int colour);

// The SGR parameters (without ESC [ and m) that show a PC attribute's foreground (bits 0-3) and
// background (bits 4-6, bit 7 as a bright background, colours 8-15). In the 16 ANSI colours the
// bright ones are 90-97 and 100-107; in true colour each is 38;2;R;G;B or 48;2;R;G;B.
std::string SgrForegroundParameters(Byte attr, ColourMode mode = ColourMode::kAnsi16);
std::string SgrBackgroundParameters(Byte attr, ColourMode mode = ColourMode::kAnsi16);
// Both, after a reset (0;), so they hold whatever the terminal showed before.
std::string SgrForAttribute(Byte attr, ColourMode mode = ColourMode::kAnsi16);
// The whole sequence: ESC [ SgrForAttribute m.
std::string Sgr(Byte attr, ColourMode mode = ColourMode::kAnsi16);

}  // namespace platform
