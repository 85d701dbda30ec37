// Turns the bytes a terminal sends into PC keys, as the PC keyboard BIOS delivers them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/pc.h"

namespace platform {

// One key: a character (ascii != 0, scan unused) or an extended key (ascii == 0 and its PC scan
// code in scan, e.g. 48H for Up).
struct PcKey {
  Byte ascii = 0;
  Byte scan = 0;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

namespace scan {
constexpr Byte kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40, kF7 = 0x41,
               kF8 = 0x42, kF9 = 0x43, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
constexpr Byte kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
               kDown = 0x50, kPageDown = 0x51, kInsert = 0x52, kShiftTab = 0x0F;
}  // namespace scan

constexpr PcKey CharKey(Byte ch) {
  return PcKey{ch, 0};
}
constexpr PcKey ExtendedKey(Byte scanCode) {
  return PcKey{0, scanCode};
}

// A decoder keeps the bytes of a sequence that has not fully arrived yet, so a sequence split
// over several reads decodes the same as one read whole.
class KeyDecoder {
 public:
  // Decodes bytes, appending every complete key to out. An incomplete sequence (or a lone Esc)
  // stays pending until more bytes come or Timeout() is called. ESC and then at once a letter or
  // a digit is Alt with that key, an extended key as on the PC (Alt-A 1EH, Alt-1 78H).
  void Feed(const Byte* data, std::size_t size, std::vector<PcKey>& out);
  void Feed(std::string_view bytes, std::vector<PcKey>& out) {
    Feed(reinterpret_cast<const Byte*>(bytes.data()), bytes.size(), out);
  }

  // No further byte came within the Esc timeout: a pending lone Esc becomes the Esc key, ESC [
  // alone becomes Esc and [, and ESC O or ESC P alone becomes Alt with that letter; any other
  // incomplete sequence is dropped. A CR before the pause no longer pairs with an LF after it.
  void Timeout(std::vector<PcKey>& out);

  // True while bytes of an unfinished sequence (or a lone Esc) are held.
  bool HasPending() const { return !pending_.empty(); }

 private:
  // What the held bytes are the beginning of.
  enum class Mode {
    kText,          // nothing held
    kUtf8,          // a multi-byte character
    kEscape,        // a lone Esc, or the start of a sequence
    kControl,       // ESC [ (CSI) or ESC O (SS3) and its parameters
    kOverlong,      // a control sequence too long to be a key, swallowed up to its final byte
    kMouse,         // an X10 mouse report: ESC [ M and its three raw bytes
    kString,        // an OSC (ESC ]) or DCS (ESC P) string, swallowed up to its terminator
    kStringEscape,  // an ESC inside such a string: ESC \ ends it, anything else abandons it
  };

  void Step(Byte b, std::vector<PcKey>& out);
  void Text(Byte b, std::vector<PcKey>& out);
  void Utf8(Byte b, std::vector<PcKey>& out);
  void Escape(Byte b, std::vector<PcKey>& out);
  void Control(Byte b, std::vector<PcKey>& out);
  void FinishControl(std::vector<PcKey>& out);
  void String(Byte b, std::vector<PcKey>& out);
  void EndSequence(std::vector<PcKey>& out);
  void Reset();

  // The unfinished sequence; of an OSC or DCS string or an overlong sequence only the start is
  // kept, so no length of input costs memory.
  std::string pending_;
  Mode mode_ = Mode::kText;
  // The last byte was a CR: an LF right after it belongs to the same Enter.
  bool afterCr_ = false;
};

}  // namespace platform
