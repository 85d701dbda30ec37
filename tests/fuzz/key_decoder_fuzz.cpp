// The terminal key decoder on arbitrary bytes: after a pause every byte has been consumed, only
// keys a PC keyboard can give come out, none of them twice, however the bytes are split over
// reads, and a real key typed after the garbage still decodes to that key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/console/key_decoder.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using platform::CharKey;
using platform::ExtendedKey;
using platform::PcKey;
namespace scan = platform::scan;

constexpr platform::Byte kExtendedKeys[] = {
    scan::kF1,   scan::kF2,       scan::kF3,     scan::kF4,       scan::kF5,    scan::kF6,
    scan::kF7,   scan::kF8,       scan::kF9,     scan::kF10,      scan::kF11,   scan::kF12,
    scan::kHome, scan::kUp,       scan::kPageUp, scan::kLeft,     scan::kRight, scan::kEnd,
    scan::kDown, scan::kPageDown, scan::kInsert, scan::kShiftTab,
};

// Alt with a letter or a digit: the PC's scan codes of Q to P, A to L, Z to M and 1 to 0.
bool IsAltKeyScan(platform::Byte scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
         (scan >= 0x2C && scan <= 0x32) || (scan >= 0x78 && scan <= 0x81);
}

// A character key (any byte but NUL, which would read as an extended key) or one of the extended
// keys the programs know.
bool IsPcKey(const PcKey& key) {
  if (key.ascii != 0) return key.scan == 0;
  return IsAltKeyScan(key.scan) || std::find(std::begin(kExtendedKeys), std::end(kExtendedKeys),
                                             key.scan) != std::end(kExtendedKeys);
}

struct Typed {
  std::string_view bytes;
  PcKey key;
};

constexpr PcKey kEnter = CharKey(platform::kEndOfLine);

// What real terminals send for a key: xterm, tmux and screen, the Linux console, rxvt; and plain
// text as any of them sends it.
constexpr Typed kTypedKeys[] = {
    {"a", CharKey('a')},
    {"~", CharKey('~')},
    {"\t", CharKey('\t')},
    {"\r", kEnter},
    {"\r\n", kEnter},
    {"\n", kEnter},
    {"\x7f", CharKey(platform::kBackspace)},
    {"\x08", CharKey(platform::kBackspace)},
    {"\x1b", CharKey(platform::kEscape)},  // alone, then the pause
    {"\xc3\xa9", CharKey(0x82)},           // é
    {"\xe2\x94\x80", CharKey(0xC4)},       // ─
    {"\x1b[A", ExtendedKey(scan::kUp)},
    {"\x1b[B", ExtendedKey(scan::kDown)},
    {"\x1b[C", ExtendedKey(scan::kRight)},
    {"\x1b[D", ExtendedKey(scan::kLeft)},
    {"\x1bOA", ExtendedKey(scan::kUp)},
    {"\x1b[1;5A", ExtendedKey(scan::kUp)},
    {"\x1bOd", ExtendedKey(scan::kLeft)},
    {"\x1b[H", ExtendedKey(scan::kHome)},
    {"\x1b[F", ExtendedKey(scan::kEnd)},
    {"\x1b[1~", ExtendedKey(scan::kHome)},
    {"\x1b[4~", ExtendedKey(scan::kEnd)},
    {"\x1b[2~", ExtendedKey(scan::kInsert)},
    {"\x1b[3~", CharKey(platform::kDelete)},
    {"\x1b[5~", ExtendedKey(scan::kPageUp)},
    {"\x1b[6~", ExtendedKey(scan::kPageDown)},
    {"\x1b[5$", ExtendedKey(scan::kPageUp)},
    {"\x1b[Z", ExtendedKey(scan::kShiftTab)},
    {"\x1bOP", ExtendedKey(scan::kF1)},
    {"\x1b[1;2P", ExtendedKey(scan::kF1)},
    {"\x1b[[A", ExtendedKey(scan::kF1)},
    {"\x1b[11~", ExtendedKey(scan::kF1)},
    {"\x1b[1;5R", ExtendedKey(scan::kF3)},
    {"\x1b[[E", ExtendedKey(scan::kF5)},
    {"\x1b[15~", ExtendedKey(scan::kF5)},
    {"\x1b[21~", ExtendedKey(scan::kF10)},
    {"\x1b[23~", ExtendedKey(scan::kF11)},
    {"\x1b[24;5~", ExtendedKey(scan::kF12)},
    {"\x1bn", ExtendedKey(0x31)},     // Alt-N
    {"\x1bQ", ExtendedKey(0x10)},     // Alt-Shift-Q
    {"\x1b\x30", ExtendedKey(0x81)},  // Alt-0: Esc, then the digit 0
    {"\x1bO", ExtendedKey(0x18)},     // Alt-Shift-O, then the pause
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::KeyDecoder whole;
  std::vector<PcKey> keys;
  whole.Feed(data, size, keys);
  whole.Timeout(keys);
  FUZZ_CHECK(!whole.HasPending());
  FUZZ_CHECK(keys.size() <= size);
  for (const PcKey& key : keys) FUZZ_CHECK(IsPcKey(key));

  platform::KeyDecoder byteByByte;
  std::vector<PcKey> sameKeys;
  for (std::size_t i = 0; i < size; ++i) byteByByte.Feed(data + i, 1, sameKeys);
  byteByByte.Timeout(sameKeys);
  FUZZ_CHECK(sameKeys == keys);

  const Typed& typed = kTypedKeys[(size == 0 ? 0 : data[0]) % std::size(kTypedKeys)];
  std::vector<PcKey> after;
  whole.Feed(typed.bytes, after);
  whole.Timeout(after);
  FUZZ_CHECK(after.size() == 1 && after.front() == typed.key);
  return 0;
}
