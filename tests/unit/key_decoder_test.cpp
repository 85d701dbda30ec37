/*
 * Feeds the byte sequences that terminals send to a decoder and compares the PC keys that come
 * out. The table cases, each a name, bytes and expected keys, run through two parameterised tests:
 * one for input that is complete, and one for input that stops midway and must give no key until
 * Timeout() is called. Both run each case on a fresh decoder per way of feeding, since the split
 * between reads must not change the result. Two plain tests at the end check what a timeout does
 * between CR and LF, and that Feed adds to the caller's list.
 */
#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Lets a failing comparison show keys rather than raw bytes.
void PrintTo(const PcKey& key, std::ostream* os) {
  // An ascii of 0 marks an extended key, told apart by its scan code. The int conversion prints
  // the byte as a number rather than a character, and std::dec undoes the hex setting, which would
  // otherwise stay on the stream.
  if (key.ascii == 0) {
    *os << "Extended(0x" << std::hex << int{key.scan} << std::dec << ")";
  } else {
    *os << "Char(0x" << std::hex << int{key.ascii} << std::dec << ")";
  }
}

namespace {

using Keys = std::vector<PcKey>;

PcKey Ch(char c) {
  return CharKey(static_cast<Byte>(c));
}
PcKey Ext(Byte scanCode) {
  return ExtendedKey(scanCode);
}
const PcKey kEsc = CharKey(0x1B);
// Enter is expected as 1EH, not as the CR or LF that came in. Both 7FH and 08H from the terminal
// are expected as 08H, so 7FH as a key stands for Delete, which arrives as ESC [ 3 ~.
const PcKey kEnter = CharKey(0x1E);
const PcKey kBack = CharKey(0x08);
const PcKey kDel = CharKey(0x7F);

Keys FeedWhole(KeyDecoder& decoder, std::string_view bytes) {
  Keys keys;
  decoder.Feed(bytes, keys);
  return keys;
}

// The way a slow terminal or a busy pipe hands bytes over: each in a read of its own.
Keys FeedByteByByte(KeyDecoder& decoder, std::string_view bytes) {
  Keys keys;
  // The view covers the loop's own copy of one byte, which is gone on the next turn, so the
  // decoder must itself keep what it needs of an unfinished sequence.
  for (char c : bytes) decoder.Feed(std::string_view(&c, 1), keys);
  return keys;
}

using Feeder = Keys (*)(KeyDecoder&, std::string_view);
struct FeedWay {
  const char* name;
  Feeder feed;
};
const FeedWay kFeedWays[] = {{"fed whole", FeedWhole}, {"fed byte by byte", FeedByteByByte}};

struct Case {
  std::string name;
  // A std::string can hold a NUL, but only if built with an explicit length, as in NulIsNoKey;
  // from a bare literal it would end at the NUL.
  std::string bytes;
  Keys keys;
};

// Shown by test listings instead of the case's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// GoogleTest wants names of letters and digits, unique within one instantiation. HomeEnd can
// appear in several tables because each has its own prefix.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// Bytes that form whole keys (or whole swallowed sequences) leave nothing pending.
class DecodesTo : public testing::TestWithParam<Case> {};

TEST_P(DecodesTo, TheSameKeysHoweverTheBytesAreSplit) {
  const Case& c = GetParam();
  for (const FeedWay& way : kFeedWays) {
    SCOPED_TRACE(way.name);
    KeyDecoder decoder;
    EXPECT_EQ(way.feed(decoder, c.bytes), c.keys);
    // A CR does not count as pending: its Enter is given at once, although the decoder still has
    // to remember the CR in order to absorb an LF right behind it.
    EXPECT_FALSE(decoder.HasPending());
  }
}

// Only an LF directly after a CR is absorbed. In CR LF LF the CR gives Enter, the first LF nothing
// and the second another Enter; in CR x LF the x breaks the pair, so both ends count.
const std::vector<Case> kTextCases = {
    {"Printable", "aZ0 ~", {Ch('a'), Ch('Z'), Ch('0'), Ch(' '), Ch('~')}},
    {"CrIsEnter", "\r", {kEnter}},
    {"LfIsEnter", "\n", {kEnter}},
    {"CrLfIsOneEnter", "a\r\nb", {Ch('a'), kEnter, Ch('b')}},
    {"CrCrIsTwoEnters", "\r\r", {kEnter, kEnter}},
    {"CrLfLfIsTwoEnters", "\r\n\n", {kEnter, kEnter}},
    {"LfCrIsTwoEnters", "\n\r", {kEnter, kEnter}},
    {"KeyBetweenCrAndLf", "\rx\n", {kEnter, Ch('x'), kEnter}},
    {"BackspaceFromDelAndBs", "\x7f\x08", {kBack, kBack}},
    {"Tab", "\t", {CharKey(0x09)}},
    {"ControlBytesUnchanged",
     "\x01\x03\x0c\x1a\x1c\x1f",
     {CharKey(0x01), CharKey(0x03), CharKey(0x0C), CharKey(0x1A), CharKey(0x1C), CharKey(0x1F)}},
    {"NulIsNoKey", std::string("a\0b", 3), {Ch('a'), Ch('b')}},
};
INSTANTIATE_TEST_SUITE_P(Text, DecodesTo, testing::ValuesIn(kTextCases), CaseName);

// Characters are expected as code page 437 bytes, so é becomes 82H. The overlong E0 81 81 would
// work out to 41H, a letter A, if its length were not checked. A character cut short is dropped,
// but the byte that cut it short still counts as a key.
const std::vector<Case> kUtf8Cases = {
    {"TwoBytes", "é", {CharKey(0x82)}},
    {"ThreeBytes", "═", {CharKey(0xCD)}},
    {"NoGlyphIsDropped", "a€b", {Ch('a'), Ch('b')}},
    {"FourBytesNoGlyph", "a😀b", {Ch('a'), Ch('b')}},
    {"InvalidBytesDropped", "x\x80y\xffz", {Ch('x'), Ch('y'), Ch('z')}},
    {"TruncatedCharDropped", "\xe2\x95x", {Ch('x')}},
    {"OverlongAsciiDropped", "\xe0\x81\x81z", {Ch('z')}},
    // The glyphs of 03H, 1BH, 0DH, 08H and 7FH: text, never Ctrl-C, Esc, Enter, Backspace, Delete.
    {"ControlGlyphsAreNoControlKeys", "a♥←♪◘⌂b", {Ch('a'), Ch('b')}},
};
INSTANTIATE_TEST_SUITE_P(Utf8, DecodesTo, testing::ValuesIn(kUtf8Cases), CaseName);

// ESC before a key that is neither letter nor digit stays a key of its own, followed by that key.
// A bare ESC [ cut off by Enter is taken as typed, giving Esc and the bracket, while ESC [ 1 ; 5
// cut off by a new ESC has gone too far to be typing and gives nothing.
const std::vector<Case> kEscKeyCases = {
    {"EscEscThenUp", "\x1b\x1b[A", {kEsc, Ext(scan::kUp)}},
    {"EscEscThenAltQ", "\x1b\x1b\x1bq", {kEsc, kEsc, Ext(0x10)}},
    {"AltWithAPunctuationKey", "\x1b;\x1b-", {kEsc, Ch(';'), kEsc, Ch('-')}},
    {"AltEnterKeepsCrLfTogether", "\x1b\r\n", {kEsc, kEnter}},
    {"AltAccentedLetter", "\x1bé", {kEsc, CharKey(0x82)}},
    {"EscBracketThenEnter", "\x1b[\r", {kEsc, Ch('['), kEnter}},
    {"AltShiftOThenTab", "\x1bO\t", {Ext(0x18), CharKey(0x09)}},
    {"BrokenSequenceGivesWayToNext", "\x1b[1;5\x1b[B", {Ext(scan::kDown)}},
};
INSTANTIATE_TEST_SUITE_P(EscKey, DecodesTo, testing::ValuesIn(kEscKeyCases), CaseName);

// Alt with a letter or a digit, as the PC gives it: 0 and the key's scan code. The PC numbers
// its keys row by row: Q to P from 10H, A to L from 1EH, Z to M from 2CH, 1 to 0 from 78H.
std::vector<Case> AltKeyCases() {
  const struct {
    std::string_view keys;
    Byte firstScan;
  } rows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}, {"1234567890", 0x78}};
  std::vector<Case> cases;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      const char key = row.keys[i];
      // The scan code is the row's first plus the position in the row: n is at index 5 of zxcvbnm,
      // so 2CH + 5 = 31H, the code AltNBetweenKeys expects.
      const PcKey alt = Ext(static_cast<Byte>(row.firstScan + i));
      cases.push_back({std::string("Alt") + key, std::string("\x1b") + key, {alt}});
      // ESC O and ESC P begin sequences: Alt-Shift-O and Alt-Shift-P wait for the pause (below).
      if (std::isalpha(static_cast<unsigned char>(key)) && key != 'o' && key != 'p') {
        // Shift does not change the scan code, so the capital expects the same key as the small
        // letter. The cast to unsigned char matters because the ctype functions are undefined for
        // negative values.
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
        cases.push_back({std::string("AltShift") + upper, std::string("\x1b") + upper, {alt}});
      }
    }
  }
  // Alt-N typed at a menu must not be Esc and then an n that answers the next question.
  cases.push_back({"AltNBetweenKeys", "y\x1bnn", {Ch('y'), Ext(0x31), Ch('n')}});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(AltKey, DecodesTo, testing::ValuesIn(AltKeyCases()), CaseName);

// Modifiers are read but dropped: ESC [ 1 ; 5 A is plain Up. A final R is ambiguous, as a cursor
// report ends in it too: with row 1, second numbers 2 and 16 give F3, while 1 and 40 in
// kSwallowedCases give nothing.
const std::vector<Case> kXtermCases = {
    {"Arrows",
     "\x1b[A\x1b[B\x1b[C\x1b[D",
     {Ext(scan::kUp), Ext(scan::kDown), Ext(scan::kRight), Ext(scan::kLeft)}},
    {"ApplicationCursorArrows",
     "\x1bOA\x1bOB\x1bOC\x1bOD",
     {Ext(scan::kUp), Ext(scan::kDown), Ext(scan::kRight), Ext(scan::kLeft)}},
    {"HomeEnd",
     "\x1b[H\x1b[F\x1bOH\x1bOF",
     {Ext(scan::kHome), Ext(scan::kEnd), Ext(scan::kHome), Ext(scan::kEnd)}},
    {"F1ToF4",
     "\x1bOP\x1bOQ\x1bOR\x1bOS",
     {Ext(scan::kF1), Ext(scan::kF2), Ext(scan::kF3), Ext(scan::kF4)}},
    {"F5ToF12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {Ext(scan::kF5), Ext(scan::kF6), Ext(scan::kF7), Ext(scan::kF8), Ext(scan::kF9),
      Ext(scan::kF10), Ext(scan::kF11), Ext(scan::kF12)}},
    {"EditingKeys",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {Ext(scan::kInsert), kDel, Ext(scan::kPageUp), Ext(scan::kPageDown)}},
    {"ShiftTab", "\x1b[Z", {Ext(scan::kShiftTab)}},
    {"ModifiedCursorKeys",
     "\x1b[1;5A\x1b[1;2D\x1b[1;5H\x1b[1;3F",
     {Ext(scan::kUp), Ext(scan::kLeft), Ext(scan::kHome), Ext(scan::kEnd)}},
    {"ModifiedFunctionKeys",
     "\x1b[1;2P\x1b[1;5Q\x1b[1;2S\x1b[15;3~\x1b[24;5~",
     {Ext(scan::kF1), Ext(scan::kF2), Ext(scan::kF4), Ext(scan::kF5), Ext(scan::kF12)}},
    {"ModifiedF3NotCursorReport", "\x1b[1;2R\x1b[1;16R", {Ext(scan::kF3), Ext(scan::kF3)}},
    {"ModifiedEditingKeys", "\x1b[3;5~\x1b[5;2~", {kDel, Ext(scan::kPageUp)}},
    {"OlderSs3Modifiers", "\x1bO5A\x1bO2P", {Ext(scan::kUp), Ext(scan::kF1)}},
};
INSTANTIATE_TEST_SUITE_P(Xterm, DecodesTo, testing::ValuesIn(kXtermCases), CaseName);

const std::vector<Case> kTmuxScreenCases = {
    {"HomeEnd", "\x1b[1~\x1b[4~", {Ext(scan::kHome), Ext(scan::kEnd)}},
};
INSTANTIATE_TEST_SUITE_P(TmuxScreen, DecodesTo, testing::ValuesIn(kTmuxScreenCases), CaseName);

// The second bracket would by itself be a valid final byte of a CSI sequence. The decoder has to
// take one byte more, or the letter after it would come out as typed.
const std::vector<Case> kLinuxConsoleCases = {
    {"F1ToF5",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {Ext(scan::kF1), Ext(scan::kF2), Ext(scan::kF3), Ext(scan::kF4), Ext(scan::kF5)}},
};
INSTANTIATE_TEST_SUITE_P(LinuxConsole, DecodesTo, testing::ValuesIn(kLinuxConsoleCases), CaseName);

// Here $ ends a sequence, though elsewhere it is an intermediate byte: ESC [ 8 $ is complete,
// while ESC [ ? 2004 ; 1 $ y in kSwallowedCases must run on to its y.
const std::vector<Case> kRxvtCases = {
    {"HomeEnd", "\x1b[7~\x1b[8~", {Ext(scan::kHome), Ext(scan::kEnd)}},
    {"F1ToF4",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
     {Ext(scan::kF1), Ext(scan::kF2), Ext(scan::kF3), Ext(scan::kF4)}},
    {"ShiftAndCtrlFinals",
     "\x1b[2$\x1b[5^\x1b[3@\x1b[11^\x1b[8$",
     {Ext(scan::kInsert), Ext(scan::kPageUp), kDel, Ext(scan::kF1), Ext(scan::kEnd)}},
    {"ShiftedArrows",
     "\x1b[a\x1b[b\x1b[c\x1b[d",
     {Ext(scan::kUp), Ext(scan::kDown), Ext(scan::kRight), Ext(scan::kLeft)}},
    {"CtrlArrows",
     "\x1bOa\x1bOb\x1bOc\x1bOd",
     {Ext(scan::kUp), Ext(scan::kDown), Ext(scan::kRight), Ext(scan::kLeft)}},
};
INSTANTIATE_TEST_SUITE_P(Rxvt, DecodesTo, testing::ValuesIn(kRxvtCases), CaseName);

// Each case ends in a z: nothing of the sequence leaks out, and the decoder is back to plain keys.
const std::vector<Case> kSwallowedCases = {
    {"UnknownCsi", "\x1b[99xz", {Ch('z')}},
    {"IntermediateBytes", "\x1b[?2004;1$y\x1b[2 qz", {Ch('z')}},
    {"UnknownSs3", "\x1bOxz", {Ch('z')}},
    {"UnknownLinuxFunctionKey", "\x1b[[Zz", {Ch('z')}},
    {"CursorPositionReport", "\x1b[12;40Rz", {Ch('z')}},
    {"CursorReportsOnRowOne", "\x1b[1;40R\x1b[1;1R\x1b[Rz", {Ch('z')}},
    {"DeviceAttributes", "\x1b[?62;22c\x1b[>41;354;0cz", {Ch('z')}},
    {"FocusEvents", "\x1b[I\x1b[Oz", {Ch('z')}},
    {"BracketedPasteKeepsText", "\x1b[200~hi\r\n\x1b[201~z", {Ch('h'), Ch('i'), kEnter, Ch('z')}},
    {"X10MouseRawBytes", "\x1b[M\x1b\r\x7fz", {Ch('z')}},
    {"SgrMouse", "\x1b[<0;12;5M\x1b[<0;12;5mz", {Ch('z')}},
    {"UrxvtMouseIsNotX10", "\x1b[32;12;5Mz", {Ch('z')}},
    {"OscEndedByBel", "\x1b]11;rgb:0000/0000/0000\x07z", {Ch('z')}},
    {"OscEndedByEscBackslash", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\z", {Ch('z')}},
    {"DcsNotEndedByBel", "\x1bP1+r\x07x\x1b\\z", {Ch('z')}},
    {"UnterminatedOscGivesWayToKey", "\x1b]0;title\x1b[A", {Ext(scan::kUp)}},
    {"KeyAtLengthLimit", "\x1b[1;" + std::string(59, '0') + "5A", {Ext(scan::kUp)}},
    {"KeyPastLengthLimit", "\x1b[1;" + std::string(60, '0') + "5Az", {Ch('z')}},
    {"HugeReplyLeaksNothing", "\x1b[?" + std::string(500, '1') + "cz", {Ch('z')}},
    {"HugeSequenceGivesWayToKey", "\x1b[" + std::string(500, '1') + "\x1b[B", {Ext(scan::kDown)}},
};
// Two cases pin the length limit from both sides. After ESC [, KeyAtLengthLimit has 2 + 59 + 1 =
// 62 parameter bytes before its A and still gives Up; with one zero more the key is lost, but its
// A is swallowed too. In X10MouseRawBytes the three bytes after M are counted off, so ESC, CR and
// 7FH among them are not keys.
INSTANTIATE_TEST_SUITE_P(Swallowed, DecodesTo, testing::ValuesIn(kSwallowedCases), CaseName);

// Bytes that end in the middle of something: held until Timeout() settles them.
class PendingUntilTimeout : public testing::TestWithParam<Case> {};

TEST_P(PendingUntilTimeout, GivesItsKeysOnTimeout) {
  const Case& c = GetParam();
  for (const FeedWay& way : kFeedWays) {
    SCOPED_TRACE(way.name);
    KeyDecoder decoder;
    EXPECT_EQ(way.feed(decoder, c.bytes), Keys{});
    EXPECT_TRUE(decoder.HasPending());

    Keys keys;
    decoder.Timeout(keys);
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder.HasPending());
    // Shows that the timeout cleared the state: had the ESC of LoneEsc survived, this z would come
    // out as Alt-Z, 2CH.
    EXPECT_EQ(way.feed(decoder, "z"), Keys{Ch('z')});
  }
}

// What could have been typed by hand becomes keys: ESC O is Alt-Shift-O, 10H + 8 = 18H, and ESC P
// is 19H. Anything further into a sequence is dropped without a key.
const std::vector<Case> kHeldCases = {
    {"LoneEsc", "\x1b", {kEsc}},
    {"EscThenBracket", "\x1b[", {kEsc, Ch('[')}},
    {"AltShiftO", "\x1bO", {Ext(0x18)}},
    {"AltShiftP", "\x1bP", {Ext(0x19)}},
    {"PartialCsi", "\x1b[1;5", {}},
    {"PartialLinuxFunctionKey", "\x1b[[", {}},
    {"PartialUtf8", "\xe2\x95", {}},
    {"PartialX10Mouse", "\x1b[M!", {}},
    {"HugePartialCsi", "\x1b[" + std::string(500, '1'), {}},
    {"UnterminatedOsc", "\x1b]0;title", {}},
    {"OscAwaitingBackslash", "\x1b]0;title\x1b", {}},
};
INSTANTIATE_TEST_SUITE_P(Held, PendingUntilTimeout, testing::ValuesIn(kHeldCases), CaseName);

TEST(KeyDecoderTest, PauseBetweenCrAndLfMakesTwoEnters) {
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed("\r", keys);
  // Nothing is pending here, yet the call still matters: it makes the decoder forget the CR, so
  // the LF counts as an Enter of its own.
  decoder.Timeout(keys);
  decoder.Feed("\n", keys);
  EXPECT_EQ(keys, (Keys{kEnter, kEnter}));
}

TEST(KeyDecoderTest, AppendsToKeysAlreadyThere) {
  KeyDecoder decoder;
  Keys keys{Ch('a')};
  // FeedByteByByte relies on this as well, since it collects the keys of many calls in one list.
  decoder.Feed("\x1b[A", keys);
  EXPECT_EQ(keys, (Keys{Ch('a'), Ext(scan::kUp)}));
}

}  // namespace
}  // namespace platform
